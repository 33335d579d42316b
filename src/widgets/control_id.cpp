/*
 * Keeps a control's ID as a dynamic property and mirrors it in an object name "ctlN", which
 * FindControl looks up among direct children.
 */
#include "widgets/control_id.h"

#include <QVariant>
#include <QWidget>

namespace {
constexpr char kIdProperty[] = "controlId";
}

void SetControlId(QWidget* control, int id)
{
    control->setProperty(kIdProperty, id);
    if (id != -1)
        control->setObjectName(QStringLiteral("ctl%1").arg(id));
}

int ControlId(const QWidget* control)
{
    bool ok = false;
    // A widget never given the property returns an invalid QVariant, so ok stays false and -1
    // comes back.
    const int id = control->property(kIdProperty).toInt(&ok);
    return ok ? id : -1;
}

QWidget* FindControl(const QWidget* parent, int id)
{
    if (parent == nullptr || id == -1)
        return nullptr;
    return parent->findChild<QWidget*>(QStringLiteral("ctl%1").arg(id), Qt::FindDirectChildrenOnly);
}
