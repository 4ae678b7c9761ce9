#pragma once
#include <QColor>
#include <QFrame>
#include <functional>

class QPainter;

// A small check box made to lie over a grid cell: no caption, a filled tick, and its state also
// kept as its text, "1" checked and "0" unchecked, so that a grid loads and reads it like any text
// control. Any text that arrives sets the state: checked exactly when it is "1".
class TCheckBoxCell : public QFrame
{
    Q_OBJECT
    Q_PROPERTY(QString text READ Text WRITE SetText)
public:
    using TNotifyEvent = std::function<void(QObject *sender)>;
    using TKeyEvent = std::function<void(QObject *sender, int &key, Qt::KeyboardModifiers shift)>;

    explicit TCheckBoxCell(QWidget *parent = nullptr);

    bool Checked() const { return FChecked; }
    // Writes "1" or "0" as the text when it differs (which fires OnValChange), then the state.
    void SetChecked(bool value);
    QColor CheckColor() const { return FCheckColor; }
    void SetCheckColor(const QColor &color);
    // The text; setting any text, also the present one, sets the state from it and fires
    // OnValChange.
    QString Text() const { return FText; }
    void SetText(const QString &text);
    // Sunken client edge when on, a single border when off.
    bool Ctl3D() const { return FCtl3D; }
    void SetCtl3D(bool on);

    // Flips the state, then OnClick. A left click and Space run it.
    void Click();
    // Draws the tick centred in RECT with the painter's current pen and brush.
    static void DrawCheck(QPainter &painter, const QRect &rect);

    TNotifyEvent OnValChange;
    TNotifyEvent OnClick;
    // Keys other than Space.
    TKeyEvent OnKeyDown;

protected:
    void paintEvent(QPaintEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    void TextChanged();

    bool FChecked = false;
    QColor FCheckColor = Qt::black;
    QString FText;
    bool FCtl3D = true;
    bool FPressed = false;
};
