#pragma once

#include <QCheckBox>

// A check box without a caption, drawn whole at the size the design gives it (12 × 12): the
// style's indicator is larger and would be cut off on the right and at the bottom. It stays a
// QCheckBox for the keyboard and for assistive technology.
class TCheckBox : public QCheckBox {
    Q_OBJECT
public:
    explicit TCheckBox(QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool hitButton(const QPoint& position) const override;
};
