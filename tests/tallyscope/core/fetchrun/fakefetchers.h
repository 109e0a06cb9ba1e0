#ifndef FAKEFETCHERS_H
#define FAKEFETCHERS_H

#include <QFile>
#include <QString>
#include <QTemporaryDir>

// Stand-ins for fetcher programs, written as shell scripts into a directory of their own.
class FakeFetchers
{
public:
    QString path() const { return dir.path(); }

    // Writes the script "fetcher<major><minor>" with the body; a sh script.
    bool add(int major, int minor, const QByteArray &body)
    {
        QFile file(dir.filePath(QStringLiteral("fetcher%1%2").arg(major).arg(minor)));
        if (!file.open(QIODevice::WriteOnly))
            return false;
        file.write("#!/bin/sh\n" + body + "\n");
        file.close();
        return file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    QByteArray read(const QString &name) const
    {
        QFile file(dir.filePath(name));
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // A script that keeps its arguments (one a line) in "args", its standard input in "stdin"
    // and, when it has one, its input file in "input".
    static QByteArray recorder()
    {
        return "here=$(dirname \"$0\")\n"
               "printf '%s\\n' \"$@\" > \"$here/args\"\n"
               "cat > \"$here/stdin\"\n"
               "for a in \"$@\"; do case \"$a\" in --input=*) cat \"${a#--input=}\" "
               "> \"$here/input\";; esac; done\n";
    }

private:
    QTemporaryDir dir;
};

#endif
