#pragma once

#include "app/dialog_template.h"

class QWidget;

// Creates the widget of one template entry as a child of `parent`, at its
// place in pixels, with its caption and its ID. Controls are created in
// template order, which is also the keyboard order.
QWidget* CreateControl(const ControlSpec& spec, QWidget* parent);

// The window's template font: "굴림" 9 pt, drawn with Nanum Gothic where
// Gulim is not installed.
class QFont;
QFont TemplateFont(const DialogTemplate& dialogTemplate);
