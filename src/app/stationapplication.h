#pragma once
// The station's application object. Its general error handler: an exception that leaves an
// event handler (a command, a timer) ends that handler, and its message is shown in an error
// box; the program goes on.
//
// Threading: main thread.

#include <QApplication>

#include <functional>

class Ui;

// Runs `deliver`; a StationError or std::exception it throws is shown through `ui` (when set)
// and swallowed. Returns what `deliver` returned, or false after an error.
bool DeliverGuarded(const std::function<bool()>& deliver, Ui* ui);
// Runs a command of the main window; its error is shown through `ui` (CommandErrorText) and the
// station goes on.
void RunCommand(const std::function<void()>& command, Ui& ui);
// Runs `work`; the message of a StationError or std::exception it throws, empty when none.
QString ErrorOf(const std::function<void()>& work);

class QWidget;

// Ends the station as its Exit command does when the process gets SIGTERM, SIGINT or SIGHUP (the
// desktop session ending): the window closes normally, then the message loop ends. Call it after
// the data module exists, since the database engine installs signal handlers of its own.
void CloseOnTerminationSignals(QWidget* mainWindow);

class StationApplication final : public QApplication {
public:
    StationApplication(int& argc, char** argv)
        : QApplication(argc, argv)
    {
    }
    void setUi(Ui* ui) { m_ui = ui; }
    bool notify(QObject* receiver, QEvent* event) override;

private:
    Ui* m_ui = nullptr;
};
