// The script functions of a run: console.log and include().
#include "template.h"
#include "template_p.h"

#include "cvsingleton.h"
#include "sourcelocationstack.h"
#include "templatepaths.h"

#include <QFile>
#include <QFileInfo>
#include <QScriptContext>
#include <QScriptContextInfo>
#include <QScriptEngine>
#include <QTextCodec>

namespace CVReportView {

namespace {

Template *owningTemplate(QScriptEngine *engine)
{
    return engine ? qobject_cast<Template *>(engine->parent()) : nullptr;
}

QStringList scriptPaths(QScriptEngine *engine)
{
    const QScriptValue paths = engine->globalObject().property(QStringLiteral("paths"));
    const QScriptValue length = paths.property(QStringLiteral("length"));
    QStringList list;
    if (!length.isValid() || length.isUndefined())
        return list;
    const quint32 count = length.toUInt32();
    for (quint32 i = 0; i < count; ++i)
        list << paths.property(i).toString();
    return list;
}

} // namespace

QScriptValue Template::javascriptLogToConsole(QScriptContext *context, QScriptEngine *engine)
{
    Template *tpl = owningTemplate(engine);
    if (!tpl)
        return engine->undefinedValue();
    QStringList parts;
    for (int i = 0; i < context->argumentCount(); ++i)
        parts << context->argument(i).toString();
    const QScriptContextInfo caller(context->parentContext());
    tpl->log(parts.join(QLatin1Char(' ')), Log::Verbose, caller.lineNumber(),
             caller.columnNumber());
    return engine->undefinedValue();
}

QScriptValue Template::javascriptInclude(QScriptContext *context, QScriptEngine *engine)
{
    Template *tpl = owningTemplate(engine);
    if (!tpl)
        return engine->undefinedValue();
    const QScriptContextInfo caller(context->parentContext());
    const int line = caller.lineNumber();
    const int column = caller.columnNumber();
    SourceLocationStack *stack = tpl->locationStack;
    stack->setPosition(line, column);
    const QString chain = stack->toString();

    if (context->argumentCount() < 1) {
        tpl->log(tr("%1Missing argument for JavaScript include directive.").arg(chain),
                 Log::Error, line, column);
        return engine->undefinedValue();
    }
    const QString name = context->argument(0).toString();
    if (name.isEmpty()) {
        tpl->log(tr("%1Empty filename argument for JavaScript include directive.").arg(chain),
                 Log::Error, line, column);
        return engine->undefinedValue();
    }

    QFile file;
    if (!isLocalTemplate(tpl->url)) {
        // A template from a file store or an editor buffer reads what its includes may read,
        // whatever its scripts put into paths.
        const QString path = resolveTemplatePath(name, TemplateUrl(tpl->url));
        file.setFileName(path.isEmpty() ? name : path);
        if (!path.isEmpty())
            file.open(QIODevice::ReadOnly);
    } else if (QFileInfo(name).isAbsolute()) {
        file.setFileName(name);
        file.open(QIODevice::ReadOnly);
    } else {
        for (const QString &directory : scriptPaths(engine)) {
            const QString candidate = directory + QLatin1Char('/') + name;
            CVSingleton<Log>::instance()->addMsg(
                QStringLiteral("JavaScript: Checking for include file: %1").arg(candidate),
                Log::Debug, QSourceLocation());
            file.setFileName(candidate);
            if (file.open(QIODevice::ReadOnly))
                break;
        }
    }
    if (!file.isOpen()) {
        tpl->log(tr("%1Error: Unable to open external JavaScript file %2: %3")
                     .arg(chain, file.fileName(), file.errorString()),
                 Log::Error, line, column);
        return engine->undefinedValue();
    }

    tpl->sendMessage(tr("%1Including external JavaScript file %2.").arg(chain, file.fileName()),
                     Log::Verbose, QSourceLocation());
    const QUrl fileUrl = QUrl::fromLocalFile(QFileInfo(file).canonicalFilePath());
    stack->locations.append(QSourceLocation(fileUrl, -1, -1));
    // The included script runs in the caller's scope.
    context->setActivationObject(context->parentContext()->activationObject());
    context->setThisObject(context->parentContext()->thisObject());
    const QByteArray data = file.readAll();
    const QString program = QTextCodec::codecForName("UTF-8")->toUnicode(
        data.constData(), int(qstrnlen(data.constData(), uint(data.size()))));
    const QScriptValue result = engine->evaluate(program, file.fileName(), 1);
    stack->locations.removeLast();
    if (result.isError()) {
        // The including script carries on after the call.
        engine->clearExceptions();
        tpl->sendMessage(tr("%1Error parsing included file (%2): %3")
                             .arg(stack->toString(), file.fileName(), result.toString()),
                         Log::Error, QSourceLocation(fileUrl, line, column));
    }
    return engine->undefinedValue();
}

} // namespace CVReportView
