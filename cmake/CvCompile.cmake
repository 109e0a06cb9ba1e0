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

# Copies FILE into the program folder whenever TARGET is built, where the program reads it, and
# publishes its source path in the global property PROPERTY for folders that need a copy too.
function(cv_place_beside_program target file property)
    get_filename_component(name ${file} NAME)
    set(placed ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${name})
    set_property(GLOBAL PROPERTY ${property} ${file})
    add_custom_command(OUTPUT ${placed}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${file} ${placed}
        DEPENDS ${file}
        COMMENT "Placing ${name} beside the program"
        VERBATIM)
    add_custom_target(${target}_${property} DEPENDS ${placed})
    add_dependencies(${target} ${target}_${property})
endfunction()
