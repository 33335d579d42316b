#pragma once

#include <QAbstractButton>
#include <QPixmap>

// A button that shows one picture from its top-left corner and nothing else:
// no frame, no caption, no pressed or focus look.
class BitmapButton : public QAbstractButton {
    Q_OBJECT
public:
    explicit BitmapButton(QWidget* parent = nullptr);

    // Returns false, and shows nothing, for a null picture.
    bool LoadBitmaps(const QPixmap& normal);

    const QPixmap& Bitmap() const { return m_Normal; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPixmap m_Normal;
};
