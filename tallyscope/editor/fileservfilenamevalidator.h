#ifndef CVREPORTVIEW_FILESERVFILENAMEVALIDATOR_H
#define CVREPORTVIEW_FILESERVFILENAMEVALIDATOR_H

#include <QRegExpValidator>

namespace CVReportView {

// A file name of a system's file store: 1 to 255 characters of a-z, A-Z, 0-9, ".", "_" and "-",
// and not "." or "..". An empty name is intermediate.
class FileServFileNameValidator : public QRegExpValidator
{
    Q_OBJECT

public:
    explicit FileServFileNameValidator(QObject *parent = nullptr);

    State validate(QString &input, int &pos) const override;
};

} // namespace CVReportView

#endif
