# Compiler settings shared by every target of the project.

add_compile_options(-Wall -Wextra -fno-exceptions)
add_compile_definitions(QT_DEPRECATED_WARNINGS_SINCE=0x050000)

if(CV_SANITIZE)
    add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer
                        -fno-sanitize-recover=undefined)
    add_link_options(-fsanitize=address,undefined)
endif()

# Stack dumps of the fatal check want symbol names.
add_link_options(-rdynamic)
