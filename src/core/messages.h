#pragma once
// The station's shown texts, in one table, exactly as the users know them (typos included).
// Use as QString::fromUtf8(msg::Name). Each subsystem keeps its own section below; add new texts
// to your section only.

namespace msg {

// ---- application core --------------------------------------------------------------------
inline constexpr const char* ErrorCaption = "Error";
inline constexpr const char* MainCaption = "Dispatcher (Manager)";
inline constexpr const char* SecondCopy
    = "Start of the programm is impossible.\rOne copy of Qorvel.exe is already started.";
inline constexpr const char* NoVXServer = "Name VXServer-а isn't specified!";
inline constexpr const char* LogIniRead = "Ini Read";
inline constexpr const char* LogServerReady = "Server Ready";
inline constexpr const char* LogExceptionDuringCreation = "Exception During Creation";
inline constexpr const char* LogMessagePrefix = "Message: ";
inline constexpr const char* LogCreationFinished = "Creation Finished";
inline constexpr const char* LogFormShowEntered = "Form Show Entered";
inline constexpr const char* LogManagerSelected = "Manager Selected";
inline constexpr const char* LogExceptionDuringShow = "Exception During Show";
inline constexpr const char* ManagerPanel = "Manager";
inline constexpr const char* ManagerPanelSeparator = ": ";
inline constexpr const char* AboutCaption = "About programm ...";
inline constexpr const char* AboutText
    = "Dispatcher station\n\nFollows and drives the delivery orders of the restaurant.";
inline constexpr const char* AdditionalInformation = "Additional information";
inline constexpr const char* AutoHideHint = "Auto hide";
inline constexpr const char* TooFewStatusNames
    = "Status names are not specified: section \"Status Names\" needs st1 to st7.";

// ---- delivery database ---------------------------------------------------------------------
inline constexpr const char* DbOpenError = "Error of Data bse opening!";
inline constexpr const char* LogExceptionDuringTDMCreation = "Exception During TDM Creation";
inline constexpr const char* OrderEditedByOperator = "This order is edited by the operator, try later";

// ---- order list ----------------------------------------------------------------------------

// ---- cash server -----------------------------------------------------------------------------
inline constexpr const char* VX7UnknownError = "Unknown error";
inline constexpr const char* VX7CanNotConnect = "Can not connect to ZA7Dere!";
inline constexpr const char* VX7NoResultTag = "Tag VX7QueryResult not exist";
inline constexpr const char* VX7NoOrderTag = "Tag Order not exist";
inline constexpr const char* VX7CannotCreateFile = "Cannot create file \"%1\". %2";
// the manager's login window
inline constexpr const char* LoginCaption = "Password";
inline constexpr const char* LoginUser = "User :";
inline constexpr const char* LoginPassword = "Password :";
inline constexpr const char* LoginReceive = "Receive";
inline constexpr const char* LoginCancel = "Cancel";

// ---- order workflow --------------------------------------------------------------------------
// status commands
inline constexpr const char* NoStatusRight
    = "Operation cannot be done as there is no right for changing of order status!";
inline constexpr const char* NoPaymentRight
    = "Operation cannot be done as there is no right for operation \"Payment\"!";
inline constexpr const char* ForwarderNotSpecified = "Forwarder isn't specified or pointed out incorrect!";
inline constexpr const char* ToArchiveCaption = "Send order to the back file";
inline constexpr const char* RealTimeLabel = "Real time of delivery:";
inline constexpr const char* UseInStats = "Consider by statistics estimation";
inline constexpr const char* TimeEntryError = "Error by time entering.";
inline constexpr const char* RealTimeNotAfterDeparture
    = "Real time of delivery should exceed time of forwarder sending.";
inline constexpr const char* ChangeStatusCaption = "Change of order status";
inline constexpr const char* SaveButton = "Save";
inline constexpr const char* CancelButton = "Cancel";
// end of status commands
// forwarders, departures, SMS
inline constexpr const char* BarmenCaption = "barmen";
inline constexpr const char* BarmanTitle = "Barman's name";
inline constexpr const char* CashierCaption = "Cashier";
inline constexpr const char* CashierTitle = "Cashier name";
inline constexpr const char* ManagersCaption = "Managers";
inline constexpr const char* ManagerTitle = "Manager name";
inline constexpr const char* ForwardersCaption = "Forwarders";
inline constexpr const char* ForwarderTitle = "Forwarder name";
inline constexpr const char* NoCarSpecified = "The car isn't specified";
inline constexpr const char* DepartureCaption = "Time of forwarder's departure";
inline constexpr const char* ArrivalCaption = "Time of forwarder's arrival";
inline constexpr const char* TimeIncorrect = "Time is entered incorrect!";
inline constexpr const char* LessThanReceiving = "Entered data is less than date of order receiving";
inline constexpr const char* LessThanDelivery = "Entered date is less than delivery date";
inline constexpr const char* WrongPhoneFormat = "Неверный формат телефона";
inline constexpr const char* SetForwarderCaption = "Set the forwarder";
inline constexpr const char* CarLabel = "Car:";
inline constexpr const char* DateLabel = "Date:";
inline constexpr const char* TimeLabel = "Time:";
inline constexpr const char* HideButton = "Hide";
// end of forwarders, departures, SMS

// ---- reports: variables, period dialog, standard reports -----------------------------------
inline constexpr const char* HouseLetter = "h.";
inline constexpr const char* BuildLetter = "flt.";
inline constexpr const char* FlatLetter = "flat. (office)";
// the text reserved for a missing template: empty, followed by a blank and the path
inline constexpr const char* TemplateMissingMessage = "";
inline constexpr const char* ChooseDatesCaption = "Choose dates";
inline constexpr const char* DatesFrom = "From";
inline constexpr const char* DatesTill = "Till";
inline constexpr const char* OnlyMadeOrders = "Only made orders";
inline constexpr const char* OnRealDate = "On real date(Delivery)";
inline constexpr const char* OnLogicalDate = "On logical date(VXPOS)";
inline constexpr const char* UseButton = "Use";
inline constexpr const char* FirstDayAfterLast = "The first day of the period is after the last day.";
inline constexpr const char* OrderByName = "Упорядочить по ФИО";
inline constexpr const char* ChooseRestaurants = "Выбирете ресторан(ы)";
inline constexpr const char* DataChoice = "Data choice";
inline constexpr const char* DeparturesCaption = "Forwarders' departures";
inline constexpr const char* DeparturesShow = "Show:";
inline constexpr const char* AllForwardersDepartures = "Departures of all forwarders";
inline constexpr const char* OnlyOneForwarder = "Only one forwarder";
inline constexpr const char* ForThePeriod = "For the period:";
inline constexpr const char* PeriodFromLower = "from";
inline constexpr const char* PeriodToLower = "to";
inline constexpr const char* TemplateFilter = "Fast Report File (*.frf)|*.frf|Fast Report 3 (*.fr3)|*.fr3";
inline constexpr const char* PreviewCaption = "Preview";
inline constexpr const char* DesignerCaption = "Report designer";
// end of reports

// ---- synchronisation and call centre ---------------------------------------------------------

} // namespace msg
