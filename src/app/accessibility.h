#pragma once

class QWidget;

// Makes the main window usable with a screen reader and the keyboard alone:
// names and labels for its controls, Tab in the order of the screen, and a
// focus mark where the style shows the focus faintly or not at all. Called
// once the template's controls exist; the window looks to the mouse as before.
void MakeAccessible(QWidget* dialog);

// Shows or hides the controls of the player half with it: hidden, they are
// neither reached by Tab nor reported on the screen.
void ShowPlayerHalf(QWidget* dialog, bool shown);
