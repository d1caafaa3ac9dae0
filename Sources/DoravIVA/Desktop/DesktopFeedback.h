#pragma once

#include <QString>

/// What the desktop shows of a run outside the window: progress on the application's taskbar or
/// dock entry, and a notification when a run ends. Each platform has its own file; where the
/// desktop offers neither, nothing happens. Every call returns at once.
namespace DoravIVA::DesktopFeedback {

/// The application's launcher entry shows `fraction` (0 to 1) of the work done.
void showProgress(double fraction);
/// The launcher entry shows no progress any more.
void hideProgress();
/// A desktop notification with a title and one line of text.
void notify(const QString& summary, const QString& body);

} // namespace DoravIVA::DesktopFeedback
