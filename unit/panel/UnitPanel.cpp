#include "UnitPanel.h"

#include "ui_UnitPanel.h"

#include "PanelTexts.h"
#include "UnitFaults.h"
#include "VirtualUnit.h"

#include <QButtonGroup>
#include <QLayout>
#include <QTextBlock>
#include <QTimer>

namespace {
constexpr int kRefreshMs = 40; // about 25 pictures a second while the unit is busy
constexpr int kFullWidth = 640;
constexpr int kStepWidth = 32;
// The stored photos at 16:9: full size beside the full screen, half beside a reduced one.
constexpr QSize kThumbnail(128, 72);
constexpr int kLogHeight = 140, kSmallLogHeight = 80;

// Printable ASCII as it is; anything else (Shift-JIS text, control bytes) as \xNN.
QString printable(const QByteArray& line) {
    QString s;
    for (char c : line) {
        const auto b = uint8_t(c);
        s += b >= 0x20 && b < 0x7F ? QString(QChar(b))
                                   : QStringLiteral("\\x%1").arg(b, 2, 16, QLatin1Char('0'));
    }
    return s;
}
} // namespace

UnitPanel::UnitPanel(VirtualUnit* unit, QWidget* parent)
    : QWidget(parent), ui_(std::make_unique<Ui::UnitPanel>()), unit_(unit), modes_(new QButtonGroup(this)),
      refreshTimer_(new QTimer(this)) {
    ui_->setupUi(this);
    const QList<QAbstractButton*> buttons = {ui_->btnModePhoto, ui_->btnModeData,  ui_->btnModeNeither,
                                             ui_->btnModeBusy,  ui_->btnModeError, ui_->btnModeDemo};
    for (int i = 0; i < buttons.size(); ++i)
        modes_->addButton(buttons[i], int(allScreenModes[i]));
    connect(modes_, &QButtonGroup::idClicked, this, [this](int id) { unit_->setMode(ScreenMode(id)); });

    for (UnitFault f : allUnitFaults())
        ui_->cmbFault->addItem(faultLabel(f), int(f));
    connect(ui_->btnInjectFault, &QPushButton::clicked, this, [this] {
        unit_->injectFault(UnitFault(ui_->cmbFault->currentData().toInt()), ui_->spnFaultParam->value());
    });
    connect(ui_->btnClearFaults, &QPushButton::clicked, this, [this] { unit_->clearFaults(); });

    refreshTimer_->setSingleShot(true);
    refreshTimer_->setInterval(kRefreshMs);
    connect(refreshTimer_, &QTimer::timeout, this, &UnitPanel::refresh);
    // The unit changes on the link's threads: hand over to this one, and draw at most every kRefreshMs.
    connect(
        unit_, &VirtualUnit::changed, this,
        [this] {
            if (!refreshTimer_->isActive()) refreshTimer_->start();
        },
        Qt::QueuedConnection);
    refresh();
}

UnitPanel::~UnitPanel() = default;

void UnitPanel::appendLog(const QString& line) {
    // Runs of one line (the capture's 9909 "K") collapse into one log line with a count.
    if (line == lastLine_) {
        ++repeats_;
        QTextCursor c(ui_->memoLog->document()->lastBlock());
        c.select(QTextCursor::BlockUnderCursor);
        c.removeSelectedText();
        ui_->memoLog->appendPlainText(QStringLiteral("%1  (x%2)").arg(line).arg(repeats_));
        return;
    }
    lastLine_ = line;
    repeats_ = 1;
    ui_->memoLog->appendPlainText(line);
}

void UnitPanel::setScreenWidth(int width) {
    screenWidth_ = qBound(kMinScreenWidth, width, kFullWidth);
    ui_->lblScreen->setFixedSize(screenWidth_, screenWidth_ * 3 / 4);
    const bool full = screenWidth_ == kFullWidth;
    ui_->memoLog->setMinimumHeight(full ? kLogHeight : kSmallLogHeight);
    arrange();
    refresh();
    settle();
}

void UnitPanel::setForm(Form form) {
    form_ = form;
    arrange();
    settle();
}

void UnitPanel::settle() {
    // Before the first show no layout is active, so a child's new size would not reach the sizes cached
    // above it: the panel would be measured with its old thumbnails. Drop every cached size, then lay out.
    for (QWidget* w : findChildren<QWidget*>())
        w->updateGeometry();
    for (QLayout* l : findChildren<QLayout*>())
        l->invalidate();
    layout()->activate();
}

void UnitPanel::arrange() {
    // Columns: beside a reduced screen the faults go under the log, so that the panel is low enough for a
    // small screen. Wide: the faults in a column of their own. Tall: one column, the buttons under the log.
    ui_->layoutMain->setDirection(form_ == Form::Tall ? QBoxLayout::TopToBottom : QBoxLayout::LeftToRight);
    for (QBoxLayout* l :
         {static_cast<QBoxLayout*>(ui_->layoutLeft), static_cast<QBoxLayout*>(ui_->layoutRight),
          static_cast<QBoxLayout*>(ui_->layoutMain)})
        l->removeWidget(ui_->grpFaults);
    if (form_ == Form::Wide)
        ui_->layoutMain->addWidget(ui_->grpFaults, 0, Qt::AlignTop);
    else if (form_ == Form::Columns && screenWidth_ != kFullWidth)
        ui_->layoutLeft->addWidget(ui_->grpFaults);
    else
        ui_->layoutRight->insertWidget(ui_->layoutRight->count() - 1, ui_->grpFaults); // above the spacer
}

bool UnitPanel::fitInto(QSize room) {
    ensurePolished(); // measured with the fonts and style it will be shown in, before its first show
    for (int width = kFullWidth; width >= kMinScreenWidth; width -= kStepWidth) {
        setScreenWidth(width);
        for (Form form : allForms) {
            setForm(form);
            // The log gives way first: the panel fits where its least size does.
            const QSize need = minimumSizeHint();
            if (need.width() <= room.width() && need.height() <= room.height()) return true;
        }
    }
    setForm(Form::Columns);
    return false;
}

void UnitPanel::refresh() {
    const QImage screen = unit_->screenImage();
    ui_->lblScreen->setPixmap(QPixmap::fromImage(
        screenWidth_ == kFullWidth
            ? screen
            : screen.scaled(ui_->lblScreen->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    if (QAbstractButton* b = modes_->button(int(unit_->mode()))) b->setChecked(true);

    QLabel* const slots[] = {ui_->lblSlot1, ui_->lblSlot2, ui_->lblSlot3, ui_->lblSlot4, ui_->lblSlot5};
    for (int s = 1; s <= 5; ++s) {
        const QImage photo = unit_->slotPhotoImage(s);
        QLabel* l = slots[s - 1];
        const QSize size = screenWidth_ == kFullWidth ? kThumbnail : kThumbnail / 2;
        l->setFixedSize(size);
        l->setWordWrap(true); // "スロット1: 空き" in two lines beside a reduced screen
        if (photo.isNull())
            l->setText(s == 5 ? QStringLiteral("デモ: 空き") : QStringLiteral("スロット%1: 空き").arg(s));
        else
            l->setPixmap(
                QPixmap::fromImage(photo.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
        l->setToolTip(s == 5 ? QStringLiteral("デモ画像") : QStringLiteral("スロット%1").arg(s));
    }

    for (const QByteArray& line : unit_->receivedLinesSince(&lineCursor_))
        appendLog(QStringLiteral("> ") + printable(line));
    for (const QString& e : unit_->eventsSince(&eventCursor_))
        appendLog(QStringLiteral("* ") + panelEventText(e));

    QString state;
    if (unit_->cablePulled())
        state = QStringLiteral("ケーブルが抜かれています");
    else if (unit_->stalled())
        state = QStringLiteral("応答停止中");
    ui_->lblState->setText(state);
}
