// The task rows of a run, laid out from the template before any data is loaded, each one
// registered with the element it stands for.
#include "template.h"

#include "tasktreemodel.h"

namespace CVReportView {

void Template::addFilesTask(const QDomNode &files)
{
    if (files.isNull())
        return;
    const QPersistentModelIndex filesRow = tasks->addTask(tr("Load files"));
    associatedTasks.append(AssociatedTask(files, filesRow));
    for (QDomElement file = files.firstChildElement(); !file.isNull();
         file = file.nextSiblingElement()) {
        if (file.tagName().toLower() != QLatin1String("file"))
            continue;
        const QString id = substituteVariables(file.attribute(QStringLiteral("id")));
        associatedTasks.append(
            AssociatedTask(file, tasks->addTask(tr("Load file %1").arg(id), filesRow)));
    }
}

void Template::addSourcesTask(const QDomNode &sources)
{
    const QPersistentModelIndex row = tasks->addTask(tr("Load sources"));
    sourcesTaskNode = sources;
    sourcesTask = row;
    addSourceTask(sources, row);
}

void Template::addSourceTask(const QDomNode &parent, const QPersistentModelIndex &parentTask)
{
    for (QDomElement element = parent.firstChildElement(); !element.isNull();
         element = element.nextSiblingElement()) {
        const QString tag = element.tagName().toLower();
        if (tag != QLatin1String("source") && tag != QLatin1String("query"))
            continue;
        const QString id = substituteVariables(
            element.attribute(QStringLiteral("id"), QStringLiteral("<unknown>")));
        const QPersistentModelIndex row = tasks->addTask(tr("Load %1 %2").arg(tag, id), parentTask);
        associatedTasks.append(AssociatedTask(element, row));
        if (tag == QLatin1String("query"))
            addSourceTask(element, row);
    }
}

void Template::addBookTask(const QDomNode &book)
{
    const QPersistentModelIndex bookRow = tasks->addTask(tr("Process book"));
    bookTask = bookRow;
    bookTaskNode = book;
    int number = 1;
    for (QDomElement page = book.firstChildElement(); !page.isNull();
         page = page.nextSiblingElement()) {
        if (page.tagName().toLower() != QLatin1String("page"))
            continue;
        const QPersistentModelIndex pageRow = tasks->addTask(tr("Page %1").arg(number), bookRow);
        associatedTasks.append(AssociatedTask(page, pageRow));
        addElementTasks(page, pageRow);
        ++number;
    }
}

void Template::addElementTasks(const QDomNode &parent, const QPersistentModelIndex &parentTask)
{
    for (QDomElement element = parent.firstChildElement(); !element.isNull();
         element = element.nextSiblingElement()) {
        if (!elementNames.contains(element.tagName(), Qt::CaseInsensitive)) {
            addElementTasks(element, parentTask);
            continue;
        }
        QString title = element.tagName();
        if (element.hasAttribute(QStringLiteral("id")))
            title += QLatin1Char(' ') + substituteVariables(element.attribute(QStringLiteral("id")));
        const QPersistentModelIndex row = tasks->addTask(title, parentTask);
        associatedTasks.append(AssociatedTask(element, row));
        addElementTasks(element, row);
    }
}

} // namespace CVReportView
