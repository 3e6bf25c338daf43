#include "HistoryDialogs.h"

#include "ui_ExportDialog.h"
#include "ui_TariffDialog.h"

TariffDialog::TariffDialog(const TariffSetting& tariff, QWidget* parent)
    : QDialog(parent), ui(new Ui::TariffDialog) {
    ui->setupUi(this);
    ui->spnBuy->setValue(tariff.buy);
    ui->spnSell->setValue(tariff.sell);
    ui->spnBasic->setValue(tariff.basic);
}

TariffDialog::~TariffDialog() = default;

TariffSetting TariffDialog::tariff() const {
    return {ui->spnBuy->value(), ui->spnSell->value(), ui->spnBasic->value()};
}

ExportDialog::ExportDialog(const ExportChoice& choice, QWidget* parent)
    : QDialog(parent), ui(new Ui::ExportDialog) {
    ui->setupUi(this);
    ui->cmbFormat->setCurrentIndex(choice.format);
    ui->spnWidth->setValue(choice.size.width());
    ui->spnHeight->setValue(choice.size.height());
    ui->spnRatio->setValue(choice.ratio);
    ui->cmbEncoding->setCurrentIndex(choice.cp932 ? 1 : 0);
    connect(ui->cmbFormat, &QComboBox::currentIndexChanged, this, &ExportDialog::formatChanged);
    formatChanged();
}

ExportDialog::~ExportDialog() = default;

ExportChoice ExportDialog::choice() const {
    ExportChoice c;
    c.format = ui->cmbFormat->currentIndex();
    c.size = QSize(ui->spnWidth->value(), ui->spnHeight->value());
    c.ratio = ui->spnRatio->value();
    c.cp932 = ui->cmbEncoding->currentIndex() == 1;
    return c;
}

void ExportDialog::formatChanged() {
    // Only what the chosen format uses can be changed.
    const int format = ui->cmbFormat->currentIndex();
    const bool picture = format == ExportChoice::Png || format == ExportChoice::Svg;
    ui->spnWidth->setEnabled(picture);
    ui->spnHeight->setEnabled(picture);
    ui->spnRatio->setEnabled(format == ExportChoice::Png);
    ui->cmbEncoding->setEnabled(format == ExportChoice::Csv);
}
