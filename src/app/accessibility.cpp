#include "app/accessibility.h"

#include <QAbstractSlider>
#include <QAccessible>
#include <QAccessibleWidget>
#include <QGroupBox>
#include <QLabel>
#include <QSlider>
#include <QVariant>

#include <algorithm>

#include "app/dialog_template.h"
#include "app/level_meter.h"
#include "common/build_settings.h"
#include "widgets/color_button.h"
#include "widgets/control_id.h"
#include "widgets/focus_mark.h"

namespace {

constexpr int kVideoArea = 1056;
// A frame (not a QLabel, which Qt relates by its buddy) that labels a control.
constexpr char kLabelProperty[] = "labelledBy";

using Relations = QList<QPair<QAccessibleInterface*, QAccessible::Relation>>;

// The window's sliders: named and labelled like any control, and a value set
// by an assistive tool moves the thumb as a drag would, so the slider's
// command follows (the toolkit's own interface sets the value silently).
class SliderAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit SliderAccessible(QAbstractSlider* slider) : QAccessibleWidget(slider, QAccessible::Slider) {}

    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return QString::number(Slider()->value());
        return QAccessibleWidget::text(t);
    }

    Relations relations(QAccessible::Relation match) const override
    {
        Relations relations = QAccessibleWidget::relations(match);
        if (match & QAccessible::Label) {
            auto* label = widget()->property(kLabelProperty).value<QWidget*>();
            if (label != nullptr)
                relations.append({QAccessible::queryAccessibleInterface(label), QAccessible::Label});
        }
        return relations;
    }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QVariant currentValue() const override { return Slider()->value(); }
    void setCurrentValue(const QVariant& value) override { Slider()->setSliderPosition(value.toInt()); }
    QVariant maximumValue() const override { return Slider()->maximum(); }
    QVariant minimumValue() const override { return Slider()->minimum(); }
    QVariant minimumStepSize() const override { return Slider()->singleStep(); }

private:
    QAbstractSlider* Slider() const { return static_cast<QAbstractSlider*>(widget()); }
};

// The input level meter: a level indicator whose value is the peak of each
// channel in dB, read while a recording runs.
class LevelMeterAccessible : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    explicit LevelMeterAccessible(LevelMeter* meter) : QAccessibleWidget(meter, QAccessible::ProgressBar) {}

    QString text(QAccessible::Text t) const override
    {
        switch (t) {
        case QAccessible::Name:
            return QStringLiteral("입력 레벨");
        case QAccessible::Description:
            return QStringLiteral("녹음 중인 소리의 채널별 최고 레벨 (dB)");
        case QAccessible::Value:
            return LevelText();
        default:
            return QAccessibleWidget::text(t);
        }
    }

    void* interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface*>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // The louder channel; the text tells each.
    QVariant currentValue() const override
    {
        float db = LevelMeter::FloorDb;
        for (int c = 0; c < Meter()->Channels(); ++c)
            db = std::max(db, Meter()->BarDb(c));
        return static_cast<double>(db);
    }
    void setCurrentValue(const QVariant&) override {}  // shows, takes nothing
    QVariant maximumValue() const override { return 0.0; }
    QVariant minimumValue() const override { return static_cast<double>(LevelMeter::FloorDb); }
    QVariant minimumStepSize() const override { return 0.1; }

private:
    LevelMeter* Meter() const { return static_cast<LevelMeter*>(widget()); }

    static QString DbText(float db)
    {
        if (db <= LevelMeter::FloorDb)
            return QStringLiteral("%1 dB 이하").arg(static_cast<double>(LevelMeter::FloorDb), 0, 'f', 0);
        return QStringLiteral("%1 dB").arg(static_cast<double>(db), 0, 'f', 1);
    }

    QString LevelText() const
    {
        const LevelMeter* meter = Meter();
        switch (meter->Channels()) {
        case 0:
            return QString();
        case 1:
            return DbText(meter->BarDb(0));
        default:
            return QStringLiteral("왼쪽 %1, 오른쪽 %2").arg(DbText(meter->BarDb(0)), DbText(meter->BarDb(1)));
        }
    }
};

QAccessibleInterface* WindowInterface(const QString&, QObject* object)
{
    if (auto* meter = qobject_cast<LevelMeter*>(object))
        return new LevelMeterAccessible(meter);
    auto* widget = qobject_cast<QWidget*>(object);
    if (widget == nullptr || ControlId(widget) == -1)
        return nullptr;
    if (auto* slider = qobject_cast<QSlider*>(widget))
        return new SliderAccessible(slider);
    if (ControlId(widget) == kVideoArea)
        return new QAccessibleWidget(widget, QAccessible::Animation);
    return nullptr;
}

// The static text or frame of the window with `caption`.
QWidget* FindLabel(const QWidget* dialog, const QString& caption)
{
    for (QWidget* child : dialog->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (auto* label = qobject_cast<QLabel*>(child); label != nullptr && label->text() == caption)
            return label;
        if (auto* box = qobject_cast<QGroupBox*>(child); box != nullptr && box->title() == caption)
            return box;
    }
    return nullptr;
}

void NameControls(QWidget* dialog)
{
    for (const ControlText& text : MainDialogControlTexts()) {
        QWidget* control = FindControl(dialog, text.id);
        if (control == nullptr)
            continue;
        control->setAccessibleName(QString::fromUtf8(text.name));
        if (text.label == nullptr)
            continue;
        QWidget* label = FindLabel(dialog, QString::fromUtf8(text.label));
        if (auto* staticText = qobject_cast<QLabel*>(label))
            staticText->setBuddy(control);
        else if (label != nullptr)
            control->setProperty(kLabelProperty, QVariant::fromValue(label));
    }
    if (QWidget* logo = FindControl(dialog, 1016))
        logo->setAccessibleDescription(QString::fromUtf8(HomePageAddress));
}

void OrderTab(QWidget* dialog)
{
    QWidget* previous = nullptr;
    for (int id : MainDialogTabOrder()) {
        QWidget* control = FindControl(dialog, id);
        if (control == nullptr)
            continue;
        if (previous != nullptr)
            QWidget::setTabOrder(previous, control);
        previous = control;
    }
    // The window still opens with the focus on its first template control,
    // not on the logo that now leads the round.
    if (QWidget* first = FindControl(dialog, MainDialogTemplate().controls.front().id))
        first->setFocus(Qt::OtherFocusReason);
}

void MarkFocus(QWidget* dialog)
{
    auto* mark = new FocusMark(dialog);
    for (const ControlSpec& spec : MainDialogTemplate().controls) {
        QWidget* control = FindControl(dialog, spec.id);
        // The colour buttons draw a focus rectangle of their own.
        const bool tabStop = control != nullptr && (control->focusPolicy() & Qt::TabFocus);
        if (tabStop && qobject_cast<CColorButton*>(control) == nullptr)
            mark->Attach(control);
    }
}

// A control's interface may already exist: a widget that changes state
// while it is built (a fader starts disabled) has one made at once. It goes,
// so that the next query makes the window's own.
void RenewInterfaces(QWidget* dialog)
{
    for (const ControlSpec& spec : MainDialogTemplate().controls)
        if (QWidget* control = FindControl(dialog, spec.id))
            QAccessible::deleteAccessibleInterface(
                QAccessible::uniqueId(QAccessible::queryAccessibleInterface(control)));
}

}  // namespace

void MakeAccessible(QWidget* dialog)
{
    QAccessible::installFactory(WindowInterface);
    NameControls(dialog);
    OrderTab(dialog);
    MarkFocus(dialog);
    RenewInterfaces(dialog);
}

void ShowPlayerHalf(QWidget* dialog, bool shown)
{
    for (const ControlSpec& spec : MainDialogTemplate().controls)
        if (InPlayerHalf(spec))
            if (QWidget* control = FindControl(dialog, spec.id))
                control->setVisible(shown);
}
