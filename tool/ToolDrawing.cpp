// Page 1: drawing and placement commands on the unit's screen. Each button reads its group, builds the
// command (DrawCommands.h), records it in the history, sends it and logs the unit's reply.
#include "Cp932.h"
#include "DrawCommands.h"
#include "FtdiUSB.h"
#include "ToolMain.h"
#include "ui_ToolMain.h"

namespace {
// Reads the shown text, not the index, which matters where a list has a step: in cmbX, filled in
// steps of 16, index 2 shows "32" and stands for coordinate 32.
int listValue(const QComboBox* list) {
    return draw::decimalOrZero(list->currentText());
}
// Size code for the large digits and words: 0 when the large button is checked, 1 otherwise.
int sizeOf(const QRadioButton* large) {
    return large->isChecked() ? 0 : 1;
}
} // namespace

void TfrmtoolMain::wireDrawing() {
    using T = TfrmtoolMain;
    // One pointer type covers the whole table, so a handler listed here must be a member without
    // parameters that returns void. A button missing from the table does nothing when clicked.
    const std::pair<QPushButton*, void (T::*)()> buttons[] = {
        {ui->btnSetparts, &T::btnSetpartsClick},
        {ui->btnArrowKind, &T::btnArrowKindClick},
        {ui->btnillust, &T::btnillustClick},
        {ui->btnLargeNum, &T::btnLargeNumClick},
        {ui->btnLargeChr, &T::btnLargeChrClick},
        {ui->btnLargeNumEx, &T::btnLargeNumExClick},
        {ui->btnIconset, &T::btnIconsetClick},
        {ui->btnReflection, &T::btnReflectionClick},
        {ui->btnSetLine, &T::btnSetLineClick},
        {ui->btnSetRect, &T::btnSetRectClick},
        {ui->btnSetEllipse, &T::btnSetEllipseClick},
        {ui->btnIconAllR, &T::btnIconAllRClick},
        {ui->btnHeader, &T::btnHeaderClick},
        {ui->btnFooter, &T::btnFooterClick},
        {ui->btnDispHistList, &T::btnDispHistListClick},
        {ui->btnDispHistGraph, &T::btnDispHistGraphClick},
        {ui->btnClr, &T::btnClrClick},
        {ui->bntSetColorF, &T::bntSetColorFClick},
        {ui->bntSetColorB, &T::bntSetColorBClick},
        {ui->btnGraColF, &T::btnGraColFClick},
        {ui->btnGraColFRect, &T::btnGraColFRectClick},
        {ui->btnGraColFCir, &T::btnGraColFCirClick},
    };
    for (const auto& [button, handler] : buttons)
        connect(button, &QPushButton::clicked, this, handler);
}

// ---- Sending ----

void TfrmtoolMain::sendPlain(const QByteArray& text, bool history) {
    // With no device nothing is logged either, so the history holds no line for a click that could
    // not be sent.
    if (!UsbDevice) return;
    // Logged before the send, so the line is in the history whatever the unit answers.
    if (history) LogHistory(QString::fromLatin1(text));
    UsbDevice->SendCommand(text);
    // LogReply shows the device's ReplyText, so the wait has to come before it.
    UsbDevice->WaitReply();
    LogReply();
}

// Lays command and data out in TxBuffer, records the text and sends the buffer. Returns what
// WriteRaw gives, or -1 when the layout is refused or there is no device; a refused layout leaves
// no history line.
int TfrmtoolMain::SendCommandWithData(const QByteArray& command, const QByteArray& data) {
    const int n = draw::layoutDataLine(command, data);
    if (n < 0) return -1;
    // The history keeps the buffer's text without the CR that ends it on the wire: the replay adds its own.
    const char* text = reinterpret_cast<const char*>(TxBuffer);
    // The length stops at the first zero byte and never passes n, so a buffer without a terminator
    // is not read beyond the laid-out bytes. With n = 3 and "AB" plus CR in the buffer, line takes
    // three bytes and the chop below leaves "AB".
    QByteArray line(text, qsizetype(qstrnlen(text, uint(n))));
    if (line.endsWith('\r')) line.chop(1);
    LogHistory(fromCp932(line));
    // Sends by the full length n; trimming the history line does not shorten what goes out.
    return UsbDevice ? UsbDevice->WriteRaw(n) : -1;
}

void TfrmtoolMain::sendWithData(const QByteArray& command, const QByteArray& data) {
    if (!UsbDevice) return;
    SendCommandWithData(command, data);
    UsbDevice->WaitReply();
    LogReply();
}

// Converts typed text for the unit, or tells the user which character cannot be sent and gives
// nullopt. Callers test the optional and not the length, so an empty input still counts as text.
// They convert before they touch DLStr, so a refused text leaves the previous values in place.
std::optional<QByteArray> TfrmtoolMain::unitText(const QString& text) {
    if (const std::optional<QString> bad = draw::firstNonCp932(text)) {
        toolMessage(
            QStringLiteral("文字「%1」は本体に送れません（Shift-JISにない文字です）。送信を中止しました")
                .arg(*bad),
            MsgIcon::Warning);
        return std::nullopt;
    }
    return toCp932(text);
}

// ---- Placements ----

void TfrmtoolMain::btnSetpartsClick() {
    // DLStr is shared by the placement handlers; each sets X and Y from its own pair of lists
    // before building its command.
    DLStr.X = listValue(ui->cmbPartX2);
    DLStr.Y = listValue(ui->cmbPartY2);
    sendPlain(draw::screenPart(ui->cmbImgPart2->currentIndex(), DLStr.X, DLStr.Y), true);
}

void TfrmtoolMain::btnArrowKindClick() {
    DLStr.X = listValue(ui->cmbPartX3);
    DLStr.Y = listValue(ui->cmbPartY3);
    // The data part is DLStr.Text as it stands: this handler does not set it, while the large
    // number, icon and text handlers do.
    sendWithData(draw::arrow(DLStr.X, DLStr.Y, ui->cmbArrowKind->currentIndex()), DLStr.Text);
}

void TfrmtoolMain::btnillustClick() {
    DLStr.X = listValue(ui->cmbPartX4);
    DLStr.Y = listValue(ui->cmbPartY4);
    sendWithData(draw::illustration(DLStr.X, DLStr.Y, ui->cmbillust->currentIndex()), DLStr.Text);
}

void TfrmtoolMain::btnLargeNumClick() {
    DLStr.X = listValue(ui->cmbPartX5);
    DLStr.Y = listValue(ui->cmbPartY5);
    sendPlain(draw::largeDigit(DLStr.X, DLStr.Y, ui->cmbLargeNum->currentIndex(), sizeOf(ui->rdbL)), true);
}

void TfrmtoolMain::btnLargeChrClick() {
    DLStr.X = listValue(ui->cmbPartX6);
    DLStr.Y = listValue(ui->cmbPartY6);
    sendPlain(draw::largeWord(DLStr.X, DLStr.Y, ui->cmbLargeChr->currentIndex(), sizeOf(ui->rdbLC)), true);
}

void TfrmtoolMain::btnLargeNumExClick() {
    const std::optional<QByteArray> text = unitText(ui->txtLargeNum->text());
    if (!text) return;
    DLStr.X = listValue(ui->cmbPartX7);
    DLStr.Y = listValue(ui->cmbPartY7);
    DLStr.Text = *text;
    // The command carries position and size only; the typed digits travel as the data part.
    sendWithData(draw::largeNumber(DLStr.X, DLStr.Y, sizeOf(ui->rdbLEx)), DLStr.Text);
}

void TfrmtoolMain::btnIconsetClick() {
    const std::optional<QByteArray> text = unitText(ui->txtIconName->text());
    if (!text) return;
    DLStr.X = listValue(ui->cmbPartX1);
    DLStr.Y = listValue(ui->cmbPartY1);
    DLStr.Text = *text;
    // cmbIconIdx runs from 0 to 39 in steps of one, so its text and its index are the same number.
    sendWithData(draw::icon(DLStr.X, DLStr.Y, listValue(ui->cmbIconIdx)), DLStr.Text);
}

void TfrmtoolMain::btnReflectionClick() {
    const std::optional<QByteArray> text = unitText(ui->txtIputStr->text());
    if (!text) return;
    DLStr.X = listValue(ui->cmbX);
    DLStr.Y = listValue(ui->cmbY);
    DLStr.Text = *text;
    // Colours are read from the swatches at send time, so what the user sees is what goes out,
    // including the initial white on black before any colour was picked.
    DLStr.ForeColor = colorValue(swatchColor(ui->pnlColorF));
    DLStr.BackColor = colorValue(swatchColor(ui->pnlColorB));
    sendWithData(draw::text(DLStr.X, DLStr.Y, DLStr.ForeColor, DLStr.BackColor), *text);
}

void TfrmtoolMain::btnIconAllRClick() {
    sendWithData(draw::iconRead(), DLStr.Text);
}

// ---- Shapes: the coordinate lists are read by index, which equals their value ----

void TfrmtoolMain::btnSetLineClick() {
    // Reading by index holds only because FillCoordinateLists fills these lists from 0 in steps of
    // one: index 200 is the entry "200". Another start or step would shift every shape.
    ShapeParams.X1 = ui->cmbGX1->currentIndex();
    ShapeParams.Y1 = ui->cmbGY1->currentIndex();
    ShapeParams.X2 = ui->cmbGX2->currentIndex();
    ShapeParams.Y2 = ui->cmbGY2->currentIndex();
    ShapeParams.Color = colorValue(swatchColor(ui->pnlGraColFL));
    ShapeParams.RasterOp = ui->cmbGraCalc->currentIndex();
    // One pair of radio buttons serves the line, the rectangle and the ellipse: 0 draws the frame,
    // 1 is sent otherwise.
    ShapeParams.Fill = ui->rdbDFrame->isChecked() ? 0 : 1;
    sendPlain(draw::line(ShapeParams), true);
}

void TfrmtoolMain::btnSetRectClick() {
    // The rectangle uses lists 5 and 6 with cmbGraCalc3, the ellipse lists 3 and 4 with
    // cmbGraCalc2; the numbers do not follow the order of the handlers.
    ShapeParams.X1 = ui->cmbGX5->currentIndex();
    ShapeParams.Y1 = ui->cmbGY5->currentIndex();
    ShapeParams.X2 = ui->cmbGX6->currentIndex();
    ShapeParams.Y2 = ui->cmbGY6->currentIndex();
    ShapeParams.Color = colorValue(swatchColor(ui->pnlGraColFRect));
    ShapeParams.RasterOp = ui->cmbGraCalc3->currentIndex();
    ShapeParams.Fill = ui->rdbDFrame->isChecked() ? 0 : 1;
    sendPlain(draw::rectangle(ShapeParams), true);
}

void TfrmtoolMain::btnSetEllipseClick() {
    ShapeParams.X1 = ui->cmbGX3->currentIndex();
    ShapeParams.Y1 = ui->cmbGY3->currentIndex();
    ShapeParams.X2 = ui->cmbGX4->currentIndex();
    ShapeParams.Y2 = ui->cmbGY4->currentIndex();
    ShapeParams.Color = colorValue(swatchColor(ui->pnlGraColFCir));
    ShapeParams.RasterOp = ui->cmbGraCalc2->currentIndex();
    ShapeParams.Fill = ui->rdbDFrame->isChecked() ? 0 : 1;
    sendPlain(draw::ellipse(ShapeParams), true);
}

// ---- Fixed screens: no coordinates, no history line ----

void TfrmtoolMain::btnHeaderClick() {
    // Without a history line the command is not part of a later batch replay.
    sendPlain("PH", false);
}
void TfrmtoolMain::btnFooterClick() {
    sendPlain("PF", false);
}
void TfrmtoolMain::btnClrClick() {
    sendPlain("C", false);
}

void TfrmtoolMain::btnDispHistListClick() {
    // The position in this array is the number passed to draw::historyList, so the order matters:
    // rdbYear checked gives 2. With no button checked, nothing is sent.
    const QRadioButton* kinds[] = {ui->rdbDay, ui->rdbMonth, ui->rdbYear, ui->rdbPwCtrl, ui->rdbErrHisto};
    for (int k = 0; k < 5; ++k)
        if (kinds[k]->isChecked()) return sendPlain(draw::historyList(k), false);
}

void TfrmtoolMain::btnDispHistGraphClick() {
    // Same rule as for the lists: the position is the graph's number, 0 for day, 1 for month, 2
    // for year.
    const QRadioButton* kinds[] = {ui->rdbDayG, ui->rdbMonthG, ui->rdbYearG};
    for (int k = 0; k < 3; ++k)
        if (kinds[k]->isChecked()) return sendPlain(draw::historyGraph(k), false);
}

// ---- Colours ----

void TfrmtoolMain::pickColor(QFrame* swatch, uint32_t* store) {
    // ColorDialog1 is shared by all five swatches, so it is set to this swatch's colour first;
    // otherwise the picker would open on the colour last confirmed for another one.
    ColorDialog1.Color = swatchColor(swatch);
    // A cancel leaves both the swatch and the stored value as they were.
    if (!ColorDialog1.Execute(this)) return;
    setSwatch(swatch, ColorDialog1.Color);
    *store = colorValue(ColorDialog1.Color);
}

void TfrmtoolMain::bntSetColorFClick() {
    pickColor(ui->pnlColorF, &DLStr.ForeColor);
}
void TfrmtoolMain::bntSetColorBClick() {
    pickColor(ui->pnlColorB, &DLStr.BackColor);
}
void TfrmtoolMain::btnGraColFClick() {
    // The three shape swatches store into the same ShapeParams.Color, which holds just the latest
    // pick. Each shape handler reloads it from its own swatch before sending, so the picks do not
    // mix.
    pickColor(ui->pnlGraColFL, &ShapeParams.Color);
}
void TfrmtoolMain::btnGraColFRectClick() {
    pickColor(ui->pnlGraColFRect, &ShapeParams.Color);
}
void TfrmtoolMain::btnGraColFCirClick() {
    pickColor(ui->pnlGraColFCir, &ShapeParams.Color);
}
