#include "cvsearchbar.h"

#include "cachedicon.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QShortcut>
#include <QStackedLayout>
#include <QStyle>
#include <QTimer>
#include <QToolButton>

namespace {

const int searchDelayMs = 300;

QToolButton *searchButton(QWidget *parent, const char *icon, const QString &text,
                          const QKeySequence &key, int iconSize)
{
    QToolButton *button = new QToolButton(parent);
    button->setIcon(cachedIcon(QLatin1String(icon)));
    button->setText(text);
    button->setShortcut(key);
    button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    button->setIconSize(QSize(iconSize, iconSize));
    return button;
}

} // namespace

CVSearchBar::CVSearchBar(QWidget *parent)
    : QWidget(parent)
{
    const int iconSize = style()->pixelMetric(QStyle::PM_SmallIconSize);
    QHBoxLayout *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);

    QToolButton *closeButton = new QToolButton(this);
    closeButton->setAutoRaise(true);
    closeButton->setIcon(cachedIcon(QStringLiteral("delete2.png")));
    closeButton->setIconSize(QSize(iconSize, iconSize));
    connect(closeButton, SIGNAL(clicked()), this, SLOT(hide()));
    row->addWidget(closeButton);
    QShortcut *escape = new QShortcut(QKeySequence(Qt::Key_Escape), this);
    escape->setContext(Qt::WindowShortcut);
    connect(escape, SIGNAL(activated()), this, SLOT(hide()));
    connect(escape, SIGNAL(activatedAmbiguously()), this, SLOT(hide()));

    m_lineEdit = new QLineEdit(this);
    connect(m_lineEdit, SIGNAL(textChanged(QString)), this, SLOT(requestSearch()));
    connect(m_lineEdit, SIGNAL(returnPressed()), this, SIGNAL(returnPressed()));
    row->addWidget(m_lineEdit, 1);

    m_pages = new QStackedLayout;
    row->addLayout(m_pages);
    QWidget *buttons = new QWidget(this);
    QHBoxLayout *buttonRow = new QHBoxLayout(buttons);
    buttonRow->setContentsMargins(0, 0, 0, 0);
    m_nextButton = searchButton(buttons, "arrow_down_green.png", tr("Next"),
                                QKeySequence(Qt::Key_F3), iconSize);
    connect(m_nextButton, SIGNAL(clicked()), this, SIGNAL(nextSearchResult()));
    QShortcut *next = new QShortcut(QKeySequence(Qt::CTRL + Qt::Key_G), this);
    next->setContext(Qt::WindowShortcut);
    connect(next, SIGNAL(activated()), this, SIGNAL(nextSearchResult()));
    m_previousButton = searchButton(buttons, "arrow_up_green.png", tr("Previous"),
                                    QKeySequence(Qt::SHIFT + Qt::Key_F3), iconSize);
    connect(m_previousButton, SIGNAL(clicked()), this, SIGNAL(previousSearchResult()));
    buttonRow->addWidget(m_nextButton);
    buttonRow->addWidget(m_previousButton);
    m_pages->addWidget(buttons);

    QLabel *notFound = new QLabel(this);
    notFound->setText(QStringLiteral("<qt><img src=\":/images/16x16/warning.png\" width=\"16\" "
                                     "height=\"16\">&nbsp;")
                      + tr("Not found") + QStringLiteral("</qt>"));
    m_pages->addWidget(notFound);

    m_searchTimer = new QTimer(this);
    m_searchTimer->setSingleShot(true);
    connect(m_searchTimer, SIGNAL(timeout()), this, SLOT(onSearchTimer()));

    setFocusProxy(m_lineEdit);
}

CVSearchBar::~CVSearchBar()
{
    m_searchTimer->stop();
}

QString CVSearchBar::text() const
{
    return m_lineEdit->text();
}

void CVSearchBar::setText(const QString &text)
{
    m_lineEdit->setText(text);
}

void CVSearchBar::insertText(const QString &text)
{
    m_lineEdit->insert(text);
}

void CVSearchBar::hide()
{
    emit hidden();
    QWidget::hide();
}

void CVSearchBar::setNotFound(bool notFound)
{
    QPalette pal;
    if (notFound) {
        pal = m_lineEdit->palette();
        pal.setBrush(QPalette::All, QPalette::Base, QBrush(Qt::red));
        pal.setBrush(QPalette::All, QPalette::Text, QBrush(Qt::black));
        m_pages->setCurrentIndex(1);
    } else {
        pal = palette();
        m_pages->setCurrentIndex(0);
    }
    m_lineEdit->setPalette(pal);
    m_nextButton->setEnabled(!notFound);
    m_previousButton->setEnabled(!notFound);
}

void CVSearchBar::keyPressEvent(QKeyEvent *event)
{
    // The line edit passes Return on after reporting it; the view below must not see it again.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void CVSearchBar::requestSearch()
{
    m_searchTimer->start(searchDelayMs);
}

void CVSearchBar::onSearchTimer()
{
    emit startSearch(m_lineEdit->text());
}
