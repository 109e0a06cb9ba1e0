// What the workspace views' tests share: a world of their own (home folder, settings, the
// program log at level Debug), a main window that records what the views ask of it, stand-ins
// for the template editor's parts, and answers for the modal windows the views open.
#ifndef VIEWSTESTING_H
#define VIEWSTESTING_H

#include "cvsingleton.h"
#include "editorhost.h"
#include "editorparts.h"
#include "log.h"
#include "systemhandler.h"
#include "templatelocation.h"
#include "templateurl.h"
#include "viewhost.h"

#include <QAbstractButton>
#include <QAbstractItemModel>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QInputDialog>
#include <QLineEdit>
#include <QListWidget>
#include <QMainWindow>
#include <QMap>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSettings>
#include <QSplitter>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>
#include <QTimer>
#include <QVBoxLayout>

#include <functional>
#include <memory>

// The rows of a test of a view that cannot be used while a run is in progress: the status
// and whether the view is enabled after it.
inline void addRunStatusRows()
{
    QTest::addColumn<int>("status");
    QTest::addColumn<bool>("enabled");
    QTest::newRow("not started") << 0 << true;
    QTest::newRow("started") << 1 << false;
    QTest::newRow("finished") << 2 << true;
    QTest::newRow("aborted") << 3 << true;
}

// HOME, every QSettings and the program log in a temporary folder, the program's names set as
// at start-up.
class ViewsTestEnv
{
public:
    ViewsTestEnv()
    {
        m_savedHome = qgetenv("HOME");
        QDir().mkpath(path(QStringLiteral("home")));
        qputenv("HOME", QFile::encodeName(path(QStringLiteral("home"))));
        const QString config = path(QStringLiteral("config"));
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, config);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, config);
        QSettings::setPath(QSettings::NativeFormat, QSettings::SystemScope, config + "-system");
        QCoreApplication::setOrganizationName(QStringLiteral("Valmora"));
        QCoreApplication::setApplicationName(QStringLiteral("Tallyscope"));
        log()->setLogFile(logPath());
        log()->setLevel(CVReportView::Log::Debug);
    }
    ~ViewsTestEnv() { qputenv("HOME", m_savedHome); }

    bool isValid() const { return m_root.isValid(); }
    QString path(const QString &name) const { return m_root.filePath(name); }
    QString home() const { return path(QStringLiteral("home")); }
    // ~/.Valmora/templates, where the local templates live.
    QString templatesFolder() const { return home() + QStringLiteral("/.Valmora/templates"); }
    QString logPath() const { return path(QStringLiteral("test.log")); }

    QString logText() const
    {
        QFile file(logPath());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }
    bool logContains(const QString &text) const { return logText().contains(text); }
    // What the log gained since logMark.
    int logMark() const { return logText().size(); }
    QString logSince(int mark) const { return logText().mid(mark); }

    static void writeFile(const QString &path, const QByteArray &data)
    {
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        if (file.open(QIODevice::WriteOnly))
            file.write(data);
    }
    static QByteArray readFile(const QString &path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private:
    static CVReportView::Log *log() { return CVSingleton<CVReportView::Log>::instance(); }

    QTemporaryDir m_root;
    QByteArray m_savedHome;
};

// Answers the modal windows the views open: each call queues one answer for the next window
// of that kind to show; the answer runs inside the window's own event loop.
namespace Answer {

// What a message box said.
struct Box
{
    QString title;
    QString text;
    QString informative;
    QString detailed;
    QStringList buttons;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    bool hasParent = false;
};

template <class W>
W *shownWindow()
{
    if (auto *popup = qobject_cast<W *>(QApplication::activePopupWidget()))
        return popup;
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (auto *window = qobject_cast<W *>(widget); window && window->isVisible())
            return window;
    }
    return nullptr;
}

template <class W>
void next(std::function<void(W *)> answer, int tries = 2000)
{
    QTimer::singleShot(tries == 2000 ? 0 : 5, [answer, tries]() {
        if (W *window = shownWindow<W>()) {
            answer(window);
            return;
        }
        if (tries > 0)
            next<W>(answer, tries - 1);
    });
}

inline Box describe(QMessageBox *box)
{
    Box seen;
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.informative = box->informativeText();
    seen.detailed = box->detailedText();
    seen.icon = box->icon();
    seen.hasParent = box->parentWidget() != nullptr;
    for (QAbstractButton *button : box->buttons())
        seen.buttons << button->text().remove(QLatin1Char('&'));
    return seen;
}

// Clicks the button whose text (without "&") is given; records the box into seen.
inline void messageBox(const QString &button, Box *seen = nullptr)
{
    next<QMessageBox>([button, seen](QMessageBox *box) {
        if (seen)
            *seen = describe(box);
        for (QAbstractButton *candidate : box->buttons()) {
            if (candidate->text().remove(QLatin1Char('&')) == button) {
                candidate->click();
                return;
            }
        }
        box->reject();
    });
}

// Accepts the file dialog with the path (rejects it for an empty path); the name it proposed
// goes to proposal.
inline void fileDialog(const QString &path, QString *proposal = nullptr)
{
    next<QFileDialog>([path, proposal](QFileDialog *dialog) {
        if (proposal)
            *proposal = dialog->selectedFiles().value(0);
        if (path.isEmpty()) {
            dialog->reject();
            return;
        }
        dialog->selectFile(path);
        // selectFile leaves the name field alone while it has the focus, which the dialog
        // often gives it as it opens: the field is filled in directly.
        if (auto *name = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit")))
            name->setText(path);
        static_cast<QDialog *>(dialog)->accept();
    });
}

inline void inputDialog(const QString &text, bool accept = true)
{
    next<QInputDialog>([text, accept](QInputDialog *dialog) {
        dialog->setTextValue(text);
        if (accept)
            dialog->accept();
        else
            dialog->reject();
    });
}

// A menu's entries as "text" or "text (disabled)", separators left out; sub-menus as
// "text >".
inline QStringList menuEntries(const QMenu *menu)
{
    QStringList entries;
    for (QAction *action : menu->actions()) {
        if (action->isSeparator())
            continue;
        QString entry = action->text();
        if (action->menu())
            entry += QStringLiteral(" >");
        if (!action->isEnabled())
            entry += QStringLiteral(" (disabled)");
        entries << entry;
    }
    return entries;
}

// Chooses the entry of that text from the next menu, as the keyboard does (an empty text
// closes the menu), and records the entries.
inline void menu(const QString &choice, QStringList *entries = nullptr)
{
    next<QMenu>([choice, entries](QMenu *shown) {
        if (entries)
            *entries = menuEntries(shown);
        for (QAction *action : shown->actions()) {
            if (!choice.isEmpty() && action->text() == choice && action->isEnabled()) {
                shown->setActiveAction(action);
                QTest::keyClick(shown, Qt::Key_Return);
                return;
            }
        }
        shown->close();
    });
}

} // namespace Answer

// The element palette's stand-in: it announces an element as the palette does.
class FakePalette : public QWidget
{
    Q_OBJECT
public:
    using QWidget::QWidget;
    void choose(const QStringList &texts) { emit insert(texts); }
signals:
    void insert(const QStringList &texts);
};

// The editor host's stand-in: a tab per editor, each editor a QPlainTextEdit keyed by its URL,
// following the URL-change rule as the real host does.
class FakeEditorHost : public QWidget, public CVReportView::EditorHost
{
    Q_OBJECT
public:
    explicit FakeEditorHost(QWidget *parent) : QWidget(parent), tabs(new QTabWidget(this))
    {
        auto *layout = new QVBoxLayout(this);
        layout->addWidget(tabs);
        connect(tabs, &QTabWidget::currentChanged, this, &FakeEditorHost::currentTabChanged);
        connect(tabs, &QTabWidget::tabCloseRequested, this, &FakeEditorHost::tabCloseRequested);
    }

    QWidget *widget() override { return this; }
    QPlainTextEdit *currentEditor() const override { return editorAt(tabs->currentIndex()); }
    QPlainTextEdit *editorAt(int index) const override
    {
        return qobject_cast<QPlainTextEdit *>(tabs->widget(index));
    }
    QPlainTextEdit *editorForUrl(const TemplateUrl &url) const override
    {
        return editors.value(url);
    }
    bool isModified() const override { return !modifiedUrls().isEmpty(); }
    QList<QUrl> modifiedUrls() const override
    {
        QList<QUrl> urls;
        for (int i = 0; i < tabs->count(); ++i) {
            if (editorAt(i)->document()->isModified())
                urls << editorUrl(editorAt(i));
        }
        return urls;
    }
    TemplateUrl newBufferUrl() const override
    {
        for (int n = editors.size();; ++n) {
            TemplateUrl url;
            url.setScheme(TemplateUrl::bufferScheme());
            url.setPath(QStringLiteral("Unnamed-%1.rdx").arg(n));
            if (!editors.contains(url))
                return url;
        }
    }
    QPlainTextEdit *addTab(const TemplateUrl &url) override
    {
        if (editors.contains(url))
            return nullptr;
        auto *editor = new QPlainTextEdit(tabs);
        editor->setProperty("templateUrl", QUrl());
        setEditorUrl(editor, url);
        tabs->addTab(editor, editor->objectName());
        return editor;
    }
    bool removeEditor(QWidget *editor) override
    {
        const int index = tabs->indexOf(editor);
        if (!editor || index < 0)
            return false;
        tabs->removeTab(index);
        editors.remove(editorUrl(static_cast<QPlainTextEdit *>(editor)));
        ++removed;
        return true;
    }
    bool removeTab(const TemplateUrl &url) override
    {
        QPlainTextEdit *editor = editors.value(url);
        return editor && removeEditor(editor);
    }
    void showEditorPanel() override { ++panelShown; }
    void validate() override { ++validated; }
    void reloadSettings() override { ++settingsReloaded; }
    TemplateUrl editorUrl(const QPlainTextEdit *editor) const override
    {
        return editor->property("templateUrl").toUrl();
    }
    void setEditorUrl(QPlainTextEdit *editor, const TemplateUrl &url) override
    {
        const TemplateUrl old = editorUrl(editor);
        editors.remove(old);
        editors.insert(url, editor);
        editor->setProperty("templateUrl", QUrl(url));
        editor->setObjectName(url.fileName());
        emit templateUrlChanged(old, url);
    }
    void insertTag(QPlainTextEdit *editor, const QStringList &texts) override
    {
        editor->insertPlainText(texts.join(QString()));
    }
    void setCursorPosition(QPlainTextEdit *editor, int line, int column) override
    {
        cursorLines << line;
        QTextCursor cursor(editor->document()->findBlockByNumber(line - 1));
        if (column > 0)
            cursor.movePosition(QTextCursor::Right, QTextCursor::MoveAnchor, column);
        editor->setTextCursor(cursor);
    }

    QTabWidget *const tabs;
    QMap<QUrl, QPlainTextEdit *> editors;
    int panelShown = 0;
    int validated = 0;
    int settingsReloaded = 0;
    int removed = 0;
    QList<int> cursorLines;

signals:
    void currentTabChanged(int index);
    void tabCloseRequested(int index);
    void reloadTemplate(const TemplateUrl &url);
    void templateUrlChanged(const TemplateUrl &oldUrl, const TemplateUrl &newUrl);
};

// The tree of template locations with the rows, roles and flags the browser relies on.
class FakeTemplateFileModel : public QAbstractItemModel
{
public:
    explicit FakeTemplateFileModel(QObject *parent) : QAbstractItemModel(parent)
    {
        root.children << newNode(&root, QStringLiteral("Local templates"))
                      << newNode(&root, QStringLiteral("Remote templates"));
    }

    QModelIndex index(int row, int column, const QModelIndex &parent) const override
    {
        const Node *node = nodeOf(parent);
        if (row < 0 || column != 0 || row >= node->children.size())
            return QModelIndex();
        return createIndex(row, column, node->children.at(row).get());
    }
    QModelIndex parent(const QModelIndex &child) const override
    {
        const Node *node = nodeOf(child);
        if (!child.isValid() || node->parent == &root)
            return QModelIndex();
        return createIndex(rowOf(node->parent), 0, node->parent);
    }
    int rowCount(const QModelIndex &parent) const override
    {
        return nodeOf(parent)->children.size();
    }
    int columnCount(const QModelIndex &) const override { return 1; }
    QVariant data(const QModelIndex &index, int role) const override
    {
        if (!index.isValid())
            return QVariant();
        const Node *node = nodeOf(index);
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            return node->name;
        case CVReportView::TemplateLocation::ConnectedRole:
            for (const Node *up = node; up; up = up->parent) {
                if (!up->connected)
                    return false;
            }
            return true;
        case CVReportView::TemplateLocation::ItemTypeRole:
            return uint(typeOf(node));
        case CVReportView::TemplateLocation::UrlRole:
            return node->url;
        default:
            return QVariant();
        }
    }
    bool setData(const QModelIndex &index, const QVariant &value, int role) override
    {
        if (!index.isValid())
            return false;
        Node *node = nodeOf(index);
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            node->name = value.toString();
            break;
        case CVReportView::TemplateLocation::ConnectedRole:
            setConnected(node, value.toBool());
            break;
        case CVReportView::TemplateLocation::UrlRole:
            node->url = value.toUrl();
            break;
        default:
            return false;
        }
        emit dataChanged(index, index);
        return true;
    }
    bool insertRows(int row, int count, const QModelIndex &parent) override
    {
        Node *node = nodeOf(parent);
        beginInsertRows(parent, row, row + count - 1);
        for (int i = 0; i < count; ++i)
            node->children.insert(row, newNode(node, QString()));
        endInsertRows();
        return true;
    }
    bool removeRows(int row, int count, const QModelIndex &parent) override
    {
        Node *node = nodeOf(parent);
        if (!parent.isValid() || row < 0 || count <= 0 || row + count > node->children.size())
            return false;
        beginRemoveRows(parent, row, row + count - 1);
        for (int i = 0; i < count; ++i)
            node->children.removeAt(row);
        endRemoveRows();
        return true;
    }

private:
    struct Node
    {
        Node *parent = nullptr;
        QString name;
        QUrl url;
        bool connected = true;
        QList<std::shared_ptr<Node>> children;
    };
    static std::shared_ptr<Node> newNode(Node *parent, const QString &name)
    {
        auto node = std::make_shared<Node>();
        node->parent = parent;
        node->name = name;
        return node;
    }
    Node *nodeOf(const QModelIndex &index) const
    {
        return index.isValid() ? static_cast<Node *>(index.internalPointer())
                               : const_cast<Node *>(&root);
    }
    int rowOf(const Node *node) const
    {
        const auto &siblings = node->parent->children;
        for (int row = 0; row < siblings.size(); ++row) {
            if (siblings.at(row).get() == node)
                return row;
        }
        return -1;
    }
    CVReportView::TemplateLocation::ItemType typeOf(const Node *node) const
    {
        using namespace CVReportView::TemplateLocation;
        const Node *remote = root.children.at(1).get();
        if (node == root.children.at(0).get())
            return LocalDirectory;
        if (node == remote)
            return ServerRoot;
        if (node->parent == remote)
            return Server;
        if (node->parent && node->parent->parent == remote)
            return ServerDirectory;
        return NoType;
    }
    static void setConnected(Node *node, bool connected)
    {
        node->connected = connected;
        for (const auto &child : node->children)
            setConnected(child.get(), connected);
    }

    Node root;
};

// A splitter that keeps its state under its key, as the editor's persistent splitter does.
class FakeSplitter : public QSplitter
{
public:
    FakeSplitter(const QString &key, Qt::Orientation orientation, QWidget *parent)
        : QSplitter(orientation, parent), key(key)
    {
    }
    ~FakeSplitter() override { QSettings().setValue(key, saveState()); }
    const QString key;
};

class FakeEditorParts : public CVReportView::EditorParts
{
public:
    CVReportView::EditorHost *createEditorHost(QWidget *parent) override
    {
        host = new FakeEditorHost(parent);
        return host;
    }
    QWidget *createElementPalette(QWidget *parent) override
    {
        palette = new FakePalette(parent);
        return palette;
    }
    QPlainTextEdit *createTemplateEditor(QWidget *parent) override
    {
        return new QPlainTextEdit(parent);
    }
    QWidget *createMessagePanel(QWidget *parent) override
    {
        auto *panel = new QListWidget(parent);
        panel->setObjectName(QStringLiteral("messages"));
        return panel;
    }
    QSplitter *createSplitter(const QString &key, Qt::Orientation orientation,
                              const QList<QWidget *> &widgets, QWidget *parent,
                              const QList<int> &firstSizes) override
    {
        auto *splitter = new FakeSplitter(key, orientation, parent);
        for (QWidget *widget : widgets)
            splitter->addWidget(widget);
        if (!splitter->restoreState(QSettings().value(key).toByteArray()))
            splitter->setSizes(firstSizes);
        return splitter;
    }
    QAbstractItemModel *createTemplateFileModel(QObject *parent) override
    {
        return new FakeTemplateFileModel(parent);
    }
    TemplateUrl getRemoteSaveUrl(const QHash<QString, CVReportView::CVDBServer *> &servers,
                                 const QStringList &filters, const QString &title,
                                 QWidget *) override
    {
        remoteSaveSystems = servers.keys();
        remoteSaveFilters = filters;
        remoteSaveTitle = title;
        return remoteSaveAnswer;
    }

    QPointer<FakeEditorHost> host;
    QPointer<FakePalette> palette;
    TemplateUrl remoteSaveAnswer;
    QStringList remoteSaveSystems;
    QStringList remoteSaveFilters;
    QString remoteSaveTitle;
};

// The main window as far as the views see it, recording every request.
class FakeMainWindow : public QMainWindow, public CVReportView::ViewHost
{
public:
    FakeMainWindow() : systems(new CVReportView::SystemHandler(this)) {}

    QWidget *mainWindowWidget() override { return this; }
    CVReportView::SystemHandler *systemHandler() const override { return systems; }
    CVReportView::EditorParts *editorParts() override { return &parts; }
    bool loadTemplate(const TemplateUrl &url, bool run) override
    {
        loaded << qMakePair(QUrl(url), run);
        return true;
    }
    void touchTemplate(const TemplateUrl &url) override { touched << url; }
    void processNextAction() override { ++nextActions; }
    void onSystemManager() override { ++systemManagers; }
    void systemQuickConnect() override { ++quickConnects; }
    void setErrorState(int state) override { errorState = state; }
    int exportMode() const override { return mode; }
    void endCommandLineExport() override { ++exportsEnded; }

    CVReportView::SystemHandler *const systems;
    FakeEditorParts parts;
    QList<QPair<QUrl, bool>> loaded;
    QList<QUrl> touched;
    int nextActions = 0;
    int systemManagers = 0;
    int quickConnects = 0;
    int errorState = 0;
    int mode = 0;
    int exportsEnded = 0;
};

#endif
