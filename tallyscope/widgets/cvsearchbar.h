#ifndef CVSEARCHBAR_H
#define CVSEARCHBAR_H

#include <QWidget>

class QLineEdit;
class QStackedLayout;
class QTimer;
class QToolButton;

// The find bar of a list view: a close button, the search text and either Next/Previous or a
// "Not found" note. It searches nothing itself: it asks for a search 300 ms after the last edit
// and for the next or previous hit, and shows what the owner answers with setNotFound.
class CVSearchBar : public QWidget
{
    Q_OBJECT
public:
    explicit CVSearchBar(QWidget *parent = nullptr);
    ~CVSearchBar() override;

    QString text() const;

signals:
    void startSearch(const QString &text);
    void nextSearchResult();
    void previousSearchResult();
    void hidden();
    void returnPressed();

public slots:
    void setText(const QString &text);
    void insertText(const QString &text);
    void hide();
    void setNotFound(bool notFound);
    void requestSearch();
    void onSearchTimer();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    QLineEdit *m_lineEdit = nullptr;
    QToolButton *m_nextButton = nullptr;
    QToolButton *m_previousButton = nullptr;
    QStackedLayout *m_pages = nullptr;
    QTimer *m_searchTimer = nullptr;
};

#endif // CVSEARCHBAR_H
