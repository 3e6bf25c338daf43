#pragma once
// The history window's two small dialogs: the tariff and the export's choices.

#include "HistorySettings.h"

#include <QDialog>
#include <memory>

namespace Ui {
class TariffDialog;
class ExportDialog;
} // namespace Ui

class TariffDialog : public QDialog {
    Q_OBJECT
public:
    TariffDialog(const TariffSetting& tariff, QWidget* parent);
    ~TariffDialog() override;
    TariffSetting tariff() const;

private:
    std::unique_ptr<Ui::TariffDialog> ui;
};

class ExportDialog : public QDialog {
    Q_OBJECT
public:
    ExportDialog(const ExportChoice& choice, QWidget* parent);
    ~ExportDialog() override;
    ExportChoice choice() const;

private:
    void formatChanged();
    std::unique_ptr<Ui::ExportDialog> ui;
};
