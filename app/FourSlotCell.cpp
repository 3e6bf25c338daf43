#include "FourSlotCell.h"

#include "ui_FourSlotCell.h"

#include <QPixmap>
#include <QSignalBlocker>

FourSlotCell::FourSlotCell(QWidget* parent) : QWidget(parent), ui(std::make_unique<Ui::FourSlotCell>()) {
    ui->setupUi(this);
    connect(ui->btnLeft, &QToolButton::clicked, this, &FourSlotCell::swapLeft);
    connect(ui->btnRight, &QToolButton::clicked, this, &FourSlotCell::swapRight);
    connect(ui->btnOpen, &QPushButton::clicked, this, &FourSlotCell::openPhoto);
    connect(ui->chkAuto, &QCheckBox::toggled, this, &FourSlotCell::autoPlaceToggled);
    connect(ui->chkDrop, &QCheckBox::toggled, this, &FourSlotCell::dropToggled);
}

FourSlotCell::~FourSlotCell() = default;

void FourSlotCell::display(int slot, const QImage& unitPicture, const QString& name, const QString& note,
                           bool autoPlace, bool drop) {
    ui->grpSlot->setTitle(QStringLiteral("スロット%1").arg(slot));
    if (unitPicture.isNull()) {
        ui->imgPreview->setPixmap(QPixmap());
        ui->imgPreview->setText(note);
    } else {
        // Half size: the four fit a laptop's screen; the pixels sent are the full picture's.
        ui->imgPreview->setPixmap(QPixmap::fromImage(unitPicture.scaled(
            ui->imgPreview->minimumSize(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    }
    ui->imgPreview->setEnabled(!drop);
    ui->lblName->setText(drop ? QStringLiteral("%1（送らない：本体のまま）").arg(name) : name);
    slot_ = slot;
    setChoicesEnabled(choicesEnabled_);
    const QSignalBlocker a(ui->chkAuto), d(ui->chkDrop);
    ui->chkAuto->setChecked(autoPlace);
    ui->chkDrop->setChecked(drop);
}

void FourSlotCell::setChoicesEnabled(bool enabled) {
    choicesEnabled_ = enabled;
    ui->btnLeft->setEnabled(enabled && slot_ > 1);
    ui->btnRight->setEnabled(enabled && slot_ < 4);
    for (QWidget* c : {static_cast<QWidget*>(ui->btnOpen), static_cast<QWidget*>(ui->chkAuto),
                       static_cast<QWidget*>(ui->chkDrop)})
        c->setEnabled(enabled);
}
