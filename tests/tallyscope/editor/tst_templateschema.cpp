#include "editortab.h"
#include "editortestenv.h"
#include "elementviewmodel.h"
#include "mainwidget.h"
#include "validationmessagehandler_p.h"

#include <QDirIterator>
#include <QXmlSchema>
#include <QXmlSchemaValidator>
#include <QXmlStreamReader>
#include <QtTest>

using namespace CVReportView;

namespace {

struct Verdict {
    bool valid = false;
    QString description;
    int line = -1;
    int column = -1;
};

// Whether a file is a template at all: well-formed, with the template's root.
bool isTemplateFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QXmlStreamReader reader(&file);
    if (!reader.readNextStartElement()
        || reader.name().toString().toLower() != QLatin1String("corvanetemplate"))
        return false;
    while (!reader.atEnd())
        reader.readNext();
    return !reader.hasError();
}

QStringList entryTexts(const ElementViewModel *model, const QString &name)
{
    const QList<QStandardItem *> found = model->findItems(name);
    return found.isEmpty() ? QStringList() : found.first()->data(Qt::UserRole).toStringList();
}

// An entry's texts around some content: the first text, the content, the rest.
QString around(const QStringList &texts, const QString &content)
{
    return texts.first() + content + texts.mid(1).join(QString());
}

} // namespace

// The template schema that the editor validates against: the templates of the repository and
// whatever the element palette writes are valid, mistakes are found with their place.
class TstTemplateSchema : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void schemaStandsAlone();
    void repositoryTemplates_data();
    void repositoryTemplates();
    void paletteElements();
    void mistakes_data();
    void mistakes();

private:
    Verdict validate(const QByteArray &text);

    EditorTestEnv env;
    QXmlSchema schema;
};

void TstTemplateSchema::initTestCase()
{
    QVERIFY(env.isValid());
    QFile file(MainWidget::schemaPath());
    QVERIFY2(file.open(QIODevice::ReadOnly), qPrintable(MainWidget::schemaPath()));
    QVERIFY(schema.load(file.readAll(), QUrl::fromLocalFile(MainWidget::schemaPath())));
    QVERIFY(schema.isValid());
}

Verdict TstTemplateSchema::validate(const QByteArray &text)
{
    ValidationMessageHandler handler;
    QXmlSchemaValidator validator(schema);
    validator.setMessageHandler(&handler);
    Verdict verdict;
    verdict.valid = validator.validate(text, QUrl());
    verdict.description = handler.description;
    verdict.line = int(handler.sourceLocation.line());
    verdict.column = int(handler.sourceLocation.column());
    return verdict;
}

void TstTemplateSchema::schemaStandsAlone()
{
    QFile file(MainWidget::schemaPath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray text = file.readAll();
    QVERIFY(!text.contains("xs:include"));
    QVERIFY(!text.contains("xs:import"));
    QVERIFY(!text.contains("xs:redefine"));
}

void TstTemplateSchema::repositoryTemplates_data()
{
    QTest::addColumn<QString>("path");
    const QDir source(qEnvironmentVariable("CV_SOURCE_DIR"));
    QVERIFY(source.exists(QStringLiteral("examples")));
    int count = 0;
    for (const QString &folder : { QStringLiteral("examples"), QStringLiteral("tests") }) {
        QDirIterator files(source.filePath(folder), { "*.rdx", "*.xml" }, QDir::Files,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QString path = files.next();
            // Fixtures kept to be refused live in folders named "invalid".
            if (path.contains(QLatin1String("/invalid/")) || !isTemplateFile(path))
                continue;
            QTest::newRow(qPrintable(source.relativeFilePath(path))) << path;
            ++count;
        }
    }
    QVERIFY(count > 0);
}

void TstTemplateSchema::repositoryTemplates()
{
    QFETCH(QString, path);
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const Verdict verdict = validate(file.readAll());
    QVERIFY2(verdict.valid, qPrintable(QStringLiteral("%1:%2: %3")
                                               .arg(verdict.line)
                                               .arg(verdict.column)
                                               .arg(verdict.description)));
}

void TstTemplateSchema::paletteElements()
{
    EditorTab palette;
    const ElementViewModel *inputs = palette.inputsModel();
    const ElementViewModel *sources = palette.sourcesModel();
    const ElementViewModel *pages = palette.pagesModel();
    const ElementViewModel *other = palette.otherModel();
    auto all = [](const ElementViewModel *model, int from, int to) {
        QString text;
        for (int row = from; row <= to; ++row)
            text += model->item(row)->data(Qt::UserRole).toStringList().join(QString());
        return text;
    };
    QCOMPARE(inputs->rowCount() + sources->rowCount() + pages->rowCount() + other->rowCount(), 49);

    const QString grid = around(entryTexts(pages, "Grid Layout"),
                                all(pages, 2, 16) + entryTexts(pages, "Spacer Item").join(""));
    const QString page =
            around(entryTexts(pages, "Page"),
                   grid + around(entryTexts(other, "Query"), all(pages, 2, 7))
                           + entryTexts(other, "Include").join("")
                           + around(entryTexts(other, "JavaScript"), "var x = 1;\n")
                           + entryTexts(other, "Peak Analysis").join("")
                           + entryTexts(other, "Forecast").join(""));
    const QString book = around(entryTexts(pages, "Book"),
                                around(entryTexts(pages, "Page Header"), "<b>Header</b>")
                                        + around(entryTexts(pages, "Page Footer"), "Footer")
                                        + page);
    const QString document =
            QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<CorvaneTemplate>\n")
            + entryTexts(other, "Include").join("")
            + around(entryTexts(inputs, "Inputs"), all(inputs, 1, 4))
            + around(entryTexts(other, "Logins"), entryTexts(other, "Login").join(""))
            + around(entryTexts(other, "Servers"), entryTexts(other, "Server").join(""))
            + around(entryTexts(sources, "Files"), entryTexts(sources, "SQL File Source").join(""))
            + around(entryTexts(sources, "Sources"), all(sources, 1, 11)) + book
            + QStringLiteral("</CorvaneTemplate>\n");
    const Verdict verdict = validate(document.toUtf8());
    QVERIFY2(verdict.valid, qPrintable(QStringLiteral("%1:%2: %3\n%4")
                                               .arg(verdict.line)
                                               .arg(verdict.column)
                                               .arg(verdict.description, document)));
}

void TstTemplateSchema::mistakes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("line");

    QTest::newRow("unknown element in a page")
            << "<corvanetemplate>\n<book>\n<page>\n<chapter/>\n</page>\n</book>\n"
               "</corvanetemplate>"
            << 4;
    QTest::newRow("misspelt attribute")
            << "<corvanetemplate>\n<sources>\n<source id=\"a\" intreval=\"day\"/>\n</sources>\n"
               "</corvanetemplate>"
            << 3;
    QTest::newRow("page outside the book")
            << "<corvanetemplate>\n<page/>\n</corvanetemplate>" << 2;
    QTest::newRow("wrong root") << "<Sources>\n<source id=\"a\"/>\n</Sources>" << 1;
    // Text is reported at the element that holds it.
    QTest::newRow("text between sections")
            << "<corvanetemplate>\n<inputs/>\nstray text\n<book/>\n</corvanetemplate>" << 1;
    QTest::newRow("size of the book")
            << "<corvanetemplate>\n<book size=\"a4\"/>\n</corvanetemplate>" << 2;
    QTest::newRow("mixed-case tag") << "<corvanetemplate>\n<BOOK/>\n</corvanetemplate>" << 2;
    QTest::newRow("not well formed") << "<corvanetemplate>\n<book>\n</corvanetemplate>" << 3;
}

void TstTemplateSchema::mistakes()
{
    QFETCH(QString, text);
    QFETCH(int, line);
    const Verdict verdict = validate(text.toUtf8());
    QVERIFY(!verdict.valid);
    QCOMPARE(verdict.line, line);
    QVERIFY(verdict.column > 0);
    QVERIFY(!verdict.description.isEmpty());
    QVERIFY2(!verdict.description.contains(QLatin1Char('<')), qPrintable(verdict.description));
}

QTEST_MAIN(TstTemplateSchema)
#include "tst_templateschema.moc"
