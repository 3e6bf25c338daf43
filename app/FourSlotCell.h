#pragma once
// One slot of the four-slot dialog: the picture as it will be sent, the photo's name, and the slot's own
// choices (swap with its neighbours, another photo, 自動配置, 送らない).

#include <QImage>
#include <QWidget>
#include <memory>

namespace Ui {
class FourSlotCell;
}

class FourSlotCell : public QWidget {
    Q_OBJECT
public:
    explicit FourSlotCell(QWidget* parent = nullptr);
    ~FourSlotCell() override;

    std::unique_ptr<Ui::FourSlotCell> ui;

    /// Shows slot `slot` (1 to 4): the picture to send in the unit's colours (none: `note` instead), the
    /// photo's name, and the choices.
    void display(int slot, const QImage& unitPicture, const QString& name, const QString& note,
                 bool autoPlace, bool drop);

    /// The slot's buttons and boxes; the picture stays as it is shown.
    void setChoicesEnabled(bool enabled);

Q_SIGNALS:
    void swapLeft();
    void swapRight();
    void openPhoto();
    void autoPlaceToggled(bool on);
    void dropToggled(bool on);

private:
    int slot_ = 1;
    bool choicesEnabled_ = true;
};
