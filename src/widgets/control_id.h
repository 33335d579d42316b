#pragma once

class QWidget;

// Dialog items are found by the numeric ID of their template entry, as the
// window's handlers and the later subsystems cite them.
void SetControlId(QWidget* control, int id);
int ControlId(const QWidget* control);  // -1 when the widget carries none

// The direct child of `parent` with `id`, or null. IDs of -1 (frames and
// labels) are never found.
QWidget* FindControl(const QWidget* parent, int id);
