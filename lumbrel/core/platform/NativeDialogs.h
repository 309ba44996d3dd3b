// What only the toolkit underneath wxWidgets (GTK) can tell or do about
// modal states: whether an event loop runs nested inside another one
// (a toolkit dialog runs its own loop, unknown to wxWidgets), and ending the
// toolkit's own modal dialogs (message boxes, the print and page set-up
// dialogs) as their Cancel button would.
#pragma once

// Whether the code runs inside an event loop nested in the one that
// dispatched the current event.
bool InNestedToolkitLoop();

// Answers every shown modal dialog of the toolkit with "cancel".
void CancelToolkitDialogs();
