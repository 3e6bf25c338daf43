#pragma once
// The virtual unit's panel: its live screen, the screen-mode buttons, the photo slots, fault switches and a
// log of the command lines it received. It only shows and steers the unit; the program never sees it.

#include <QPointer>
#include <QWidget>
#include <memory>

class QAbstractButton;
class QButtonGroup;
class QTimer;
class VirtualUnit;
namespace Ui {
class UnitPanel;
}

class UnitPanel : public QWidget {
    Q_OBJECT
public:
    explicit UnitPanel(VirtualUnit* unit, QWidget* parent = nullptr);
    ~UnitPanel() override;

    /// Shows the unit's state now (the panel otherwise follows it a few times a second at most).
    void refresh();

    /// How the panel's parts are laid out: the screen and log beside the buttons (the usual form), the
    /// faults as a third column for a low room, or everything in one column for a narrow one.
    enum class Form { Columns, Wide, Tall };
    static constexpr Form allForms[] = {Form::Columns, Form::Wide, Form::Tall};

    /// The unit's screen is drawn this wide (4:3; 640 is full size); the stored photos get smaller with it.
    void setScreenWidth(int width);
    int screenWidth() const { return screenWidth_; }
    void setForm(Form form);
    Form form() const { return form_; }
    /// Takes the largest screen (keeping 4:3, at most down to kMinScreenWidth), in the first form that
    /// lets it, whose least size fits `room` (its client size). False when even the smallest does not fit in
    /// any form; the panel is then at its smallest in its usual form.
    bool fitInto(QSize room);
    static constexpr int kMinScreenWidth = 160;

private:
    void appendLog(const QString& line);

    std::unique_ptr<Ui::UnitPanel> ui_;
    VirtualUnit* unit_;
    QButtonGroup* modes_;
    QTimer* refreshTimer_;
    qint64 lineCursor_ = 0, eventCursor_ = 0;
    QString lastLine_;
    int repeats_ = 0;
    void arrange();
    void settle();

    int screenWidth_ = 640;
    Form form_ = Form::Columns;
};
