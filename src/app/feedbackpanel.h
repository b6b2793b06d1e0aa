#pragma once
// The status bar's feedback line: what the last cash-server command asked and what came back
// (workflow/cashfeedback.h), in the last panel (`StatusPanel3`). The whole line is its tooltip,
// a failed request shows in red, and a click opens the window of the last 50 lines since the
// station started (`FeedbackHistoryForm`, list `FeedbackHistoryLB`, newest at the bottom).
//
//   InstallFeedbackPanel(form);    // the commands' lines go to the form's status bar
//   ...
//   RemoveFeedbackPanel();         // before the form goes
//
// Threading: main thread.

class TMainForm;
class QDialog;

void InstallFeedbackPanel(TMainForm& form);
void RemoveFeedbackPanel();
// The history window of the form (created on the first click), or null.
QDialog* FeedbackHistoryWindow(TMainForm& form);
