/*
 * Every text the station shows or logs is a UTF-8 C string constant in namespace msg, grouped by
 * subsystem under section markers. A caller converts one with QString::fromUtf8 and fills its
 * numbered placeholders %1, %2 … with QString::arg, which replaces the lowest-numbered placeholder
 * still present. Some texts hold non-ASCII characters (№, Cyrillic letters) or embedded CR, LF or
 * CR LF breaks, and some are built from adjacent literals that the compiler joins into one string.
 * WriteLog keeps only the first 255 characters of a message, so a long log text filled with long
 * values can be cut.
 */
#pragma once
// The station's shown texts, in one table, exactly as the users know them (typos included).
// Use as QString::fromUtf8(msg::Name). Each subsystem keeps its own section below; add new texts
// to your section only.

namespace msg {

// ---- application core --------------------------------------------------------------------
inline constexpr const char* ErrorCaption = "Error";
inline constexpr const char* MainCaption = "Dispatcher (Manager)";
// A carriage return, not a line feed, separates the two sentences; NoDishLeft below uses the same
// form.
inline constexpr const char* SecondCopy
    = "Start of the programm is impossible.\rOne copy of Qorvel.exe is already started.";
inline constexpr const char* NoVXServer = "Name VXServer-а isn't specified!";
// The Log texts from here to LogExceptionDuringShow are whole log lines without placeholders, so
// no arg call is needed on them.
inline constexpr const char* LogIniRead = "Ini Read";
inline constexpr const char* LogServerReady = "Server Ready";
inline constexpr const char* LogExceptionDuringCreation = "Exception During Creation";
// Ends with a blank, so a message appended directly after it stays apart from the colon.
inline constexpr const char* LogMessagePrefix = "Message: ";
inline constexpr const char* LogCreationFinished = "Creation Finished";
inline constexpr const char* LogFormShowEntered = "Form Show Entered";
inline constexpr const char* LogManagerSelected = "Manager Selected";
inline constexpr const char* LogExceptionDuringShow = "Exception During Show";
inline constexpr const char* ManagerPanel = "Manager";
inline constexpr const char* ManagerPanelSeparator = ": ";
inline constexpr const char* AboutCaption = "About programm ...";
// The doubled line feed leaves one empty line between the first line and the description.
inline constexpr const char* AboutText
    = "Dispatcher station\n\nFollows and drives the delivery orders of the restaurant.";
inline constexpr const char* AdditionalInformation = "Additional information";
inline constexpr const char* AutoHideHint = "Auto hide";
inline constexpr const char* TooFewStatusNames
    = "Status names are not specified: section \"Status Names\" needs st1 to st7.";
// settings and layout files that cannot be written (log line: file, reason)
inline constexpr const char* LogCannotWriteFile = "Cannot write the file %1: %2";

// ---- delivery database ---------------------------------------------------------------------
inline constexpr const char* DbOpenError = "Error of Data bse opening!";
inline constexpr const char* LogExceptionDuringTDMCreation = "Exception During TDM Creation";
inline constexpr const char* OrderEditedByOperator = "This order is edited by the operator, try later";
// text the connection's character set cannot hold (the character, the character set, the text)
inline constexpr const char* TextNotInCharset
    = "The character \"%1\" cannot be stored in the character set %2 of the database: %3";
// a call-centre mark that did not reach the database (log line; the order id)
inline constexpr const char* LogCCMarkLost = "Call-centre mark of the order %1 is lost";

// ---- order list ----------------------------------------------------------------------------

// ---- cash server -----------------------------------------------------------------------------
inline constexpr const char* VX7UnknownError = "Unknown error";
inline constexpr const char* VX7CanNotConnect = "Can not connect to ZA7Dere!";
inline constexpr const char* VX7NoResultTag = "Tag VX7QueryResult not exist";
inline constexpr const char* VX7NoOrderTag = "Tag Order not exist";
// %1 stands inside double quotes and %2 follows after a period and a blank; fill both in one arg
// call so that a %2 inside the file name is not replaced in turn.
inline constexpr const char* VX7CannotCreateFile = "Cannot create file \"%1\". %2";
// %1 is a number of mebibytes: a byte limit must be divided by 1,048,576 first, so 16,777,216
// bytes gives "larger than 16 MiB".
inline constexpr const char* VX7AnswerTooLarge = "The cash server's answer is larger than %1 MiB";
// Two placeholders, %1 before the text and %2 inside the parentheses; a parser message placed in
// %2 may itself contain %n, so fill both in one call.
inline constexpr const char* VX7HolderLeftOut = "%1 left out of the request: not well-formed XML (%2)";
// the manager's login window
inline constexpr const char* LoginCaption = "Password";
// The login labels carry their colon inside the text, with a blank before it.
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
// Two adjacent literals joined by the compiler; the blank that ends the first piece is what
// separates the two sentences, so keep it when editing either piece.
inline constexpr const char* StatusNotCommitted
    = "The status change could not be saved in the delivery database; the cash server already has it. "
      "Check the order and set its status again.";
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
// Cyrillic text: its UTF-8 bytes are not Latin-1, so QString::fromLatin1 would show it garbled;
// the same holds for every text here with № or Cyrillic letters.
inline constexpr const char* WrongPhoneFormat = "Неверный формат телефона";
inline constexpr const char* SetForwarderCaption = "Set the forwarder";
inline constexpr const char* CarLabel = "Car:";
inline constexpr const char* DateLabel = "Date:";
inline constexpr const char* TimeLabel = "Time:";
inline constexpr const char* HideButton = "Hide";
// end of forwarders, departures, SMS

// the dispatcher's main window: status bar, empty list, legends
inline constexpr const char* ListPeriodOneDay = "Orders of %1";
// %1 is filled before %2, matching "from" and "to"; ListPeriodOneDay has a single placeholder, so
// the two texts cannot be swapped without changing the arg calls.
inline constexpr const char* ListPeriod = "Orders from %1 to %2";
inline constexpr const char* ListAllStatuses = "all statuses";
inline constexpr const char* ListStatuses = "statuses: %1";
inline constexpr const char* ListDeletedHidden = "deleted hidden";
inline constexpr const char* ListPeriodHint = "Click to choose the period and the statuses (Show...)";
inline constexpr const char* EmptyListReason = "No orders from %1 to %2 in the chosen statuses";
// Four placeholders filled in text order: the order count, the sum, the sum with discount and the
// paid sum; two blanks stand between each pair.
inline constexpr const char* ListTotals = "Orders: %1  Sum: %2  With discount: %3  Paid: %4";
inline constexpr const char* ForwardersOutLegend = "Bold red: out with an order";
inline constexpr const char* ReturnTimeCaption = "Return time : ";
// what a command asked of the cash server, in the status bar, and the order a dialog acts on
inline constexpr const char* CashRequestSent = "%1: sent to the cash server at %2, waiting for the answer";
inline constexpr const char* CashRequestAnswered = "%1: sent at %2, the cash server answered at %3";
inline constexpr const char* CashRequestFailed = "%1: sent at %2, FAILED at %3: %4";
inline constexpr const char* CashRequestNotSent = "%1: nothing was sent to the cash server";
// ProductionRequest and InvoiceRequest each take the order as their %1; the result reads as the
// subject that opens a CashRequest text.
inline constexpr const char* ProductionRequest = "Production of order %1 (kitchen print)";
inline constexpr const char* InvoiceRequest = "Invoice of order %1";
inline constexpr const char* DialogOrder = "Order %1";
inline constexpr const char* DialogClient = "client: %1";
inline constexpr const char* DialogForwarder = "forwarder: %1";
inline constexpr const char* DialogNoForwarder = "no forwarder yet";
// end of the dispatcher's main window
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
// Same text as ChooseRestaurantsTitle below; the two are separate constants, so a change to one
// does not reach the other.
inline constexpr const char* ChooseRestaurants = "Выбирете ресторан(ы)";
inline constexpr const char* DataChoice = "Data choice";
inline constexpr const char* DeparturesCaption = "Forwarders' departures";
inline constexpr const char* DeparturesShow = "Show:";
inline constexpr const char* AllForwardersDepartures = "Departures of all forwarders";
inline constexpr const char* OnlyOneForwarder = "Only one forwarder";
inline constexpr const char* ForThePeriod = "For the period:";
// PeriodFromLower and PeriodToLower have the same texts as PeriodFrom and PeriodTo further down,
// again as separate constants.
inline constexpr const char* PeriodFromLower = "from";
inline constexpr const char* PeriodToLower = "to";
// Alternating caption|pattern entries, not Qt's "Caption (*.ext);;…" filter form, so a QFileDialog
// cannot take it as it stands; the same holds for LayoutFilter and ExportFilter.
inline constexpr const char* TemplateFilter = "Fast Report File (*.frf)|*.frf|Fast Report 3 (*.fr3)|*.fr3";
inline constexpr const char* PreviewCaption = "Preview";
inline constexpr const char* DesignerCaption = "Report designer";
// end of reports

// ---- synchronisation and call centre ---------------------------------------------------------
// comparison thread (log lines)
inline constexpr const char* LogCompareEnded = "The comparison thread ended: ";
// Ends with ": ", so the reason the thread ended is appended directly after it.
inline constexpr const char* LogCompareReplaced = "The comparison thread was silent and is replaced";
inline constexpr const char* LogCompareAbandoned = "The comparison thread did not end in time and is left to end by itself";
// end of comparison thread

// ---- reference-data windows: settings editor, personnel, black list, forwarders, client ------
inline constexpr const char* OptionsCaption = "Options";
// %1 takes the settings file's path or name.
inline constexpr const char* SettingsNotWritten = "The settings file %1 could not be written (is it read-only?). Nothing was saved.";
inline constexpr const char* EditStaffCaption = "Edit staff list";
inline constexpr const char* StaffGroupCaption = "Staff group";
inline constexpr const char* OperatorsItem = "Operators";
inline constexpr const char* ManagersItem = "Managers";
inline constexpr const char* WaitersItem = "Forwarders(Waiters)";
inline constexpr const char* BarmenItem = "Forwarders(Barmen)";
inline constexpr const char* NameTitle = "Name";
inline constexpr const char* NameInVXTitle = "Name in VX";
inline constexpr const char* PhoneTitle = "Phone";
inline constexpr const char* CarTitle = "Car";
inline constexpr const char* UseInDeliveryTitle = "Use in Delivery";
inline constexpr const char* PasswordLabel = "Password";
inline constexpr const char* PhoneLabel = "Phone:";
inline constexpr const char* AddButton = "Add";
inline constexpr const char* DeleteButton = "Delete";
inline constexpr const char* RenewButton = "Renew";
inline constexpr const char* TransferFromVX = "Transfer from VX-Server";
inline constexpr const char* ShowDeletedButton = "Show deleted";
inline constexpr const char* NotSpecified = "Isn't specified";
inline constexpr const char* NotFound = "Isn't found";
inline constexpr const char* AreYouSure = "Are you sure?";
inline constexpr const char* ConfirmCaption = "Confirmation";
inline constexpr const char* CommitFailed = "The changes could not be saved to the database; they were rolled back.";
inline constexpr const char* BlackBookCaption = "Black book";
// Begins with the numero sign №, which lies outside ASCII; OrderNoTitle, InvoiceNumberCaption and
// TableNumberCaption contain it too.
inline constexpr const char* ClientNoTitle = "№ of the client";
inline constexpr const char* FullNameTitle = "Last First and Middle names";
inline constexpr const char* OrderNoTitle = "№ of the order";
inline constexpr const char* EnteringDateTitle = "Entering date";
inline constexpr const char* WhoEnteredTitle = "Who entered";
inline constexpr const char* EnteringReasonTitle = "Entering reason";
inline constexpr const char* OrderSumTitle = "Order sum";
inline constexpr const char* PaidSumTitle = "Paid sum";
inline constexpr const char* DeleteFromBlackBook = "Delete from black book";
inline constexpr const char* SearchByParameters = "Search according parameters";
inline constexpr const char* DeleteTelephone = "Delete telephone";
inline constexpr const char* SearchByPhone = "Search by telephone №";
inline constexpr const char* DeleteAddress = "Delete address";
inline constexpr const char* SearchByAddress = "Search by address";
inline constexpr const char* SearchCaption = "Search";
// HouseAbbr has the same text as HouseLetter in the reports section, while BuildingAbbr and
// FlatAbbr differ from BuildLetter and FlatLetter; each abbreviation ends with a period.
inline constexpr const char* StreetAbbr = "str.";
inline constexpr const char* HouseAbbr = "h.";
inline constexpr const char* BuildingAbbr = "built.";
inline constexpr const char* FlatAbbr = "fl.";
inline constexpr const char* CloseButton = "Close";
inline constexpr const char* ShowGroup = "Show:";
inline constexpr const char* PeriodFrom = "from";
inline constexpr const char* PeriodTo = "to";
inline constexpr const char* ClientInfoCaption = "Information about client";
inline constexpr const char* OrderContentCaption = "Order content";
// Same text as LoginReceive, kept as a separate constant.
inline constexpr const char* ReceiveButton = "Receive";
inline constexpr const char* ShowCardButton = "Show card";
inline constexpr const char* NoData = "No data";
inline constexpr const char* MapCaption = "Map";
// dictionary editors
inline constexpr const char* Dict_DaysOfWeek = "Days of week";
inline constexpr const char* Dict_From = "From";
inline constexpr const char* Dict_Begin = "Begin";
inline constexpr const char* Dict_End = "End";
inline constexpr const char* Dict_FreeDeliveryFrom = "Free delivery from";
inline constexpr const char* Dict_LeastSum = "Least sum";
inline constexpr const char* Dict_DeliveryPrice = "Delivery price";
inline constexpr const char* Dict_SaleFrom = "Sale from";
inline constexpr const char* Dict_Orders = "Orders";
inline constexpr const char* Dict_Each = "Each";
inline constexpr const char* Dict_Id = "Id";
inline constexpr const char* Dict_Name = "Name";
inline constexpr const char* Dict_EMail = "E-mail";
inline constexpr const char* Dict_ProductionTimeByDefault = "Production time (by default)";
inline constexpr const char* Dict_WayTimeByDefault = "Way time (by default)";
inline constexpr const char* Dict_Working = "Working";
inline constexpr const char* Dict_Restaurant = "Restaurant";
inline constexpr const char* Dict_RuleForOrders = "Rule for orders";
inline constexpr const char* Dict_Restaurants = "Restaurants";
inline constexpr const char* Dict_DeliveryZones = "Delivery zones";
// end of reference-data windows
// additional reports, labels, e-mail, layouts, printing and export of the list
inline constexpr const char* AdvRepViewCaption = "View";
inline constexpr const char* AdvRepEditCaption = "Edit";
inline constexpr const char* LogAdvReportsUnread = "Additional reports not built: %1";
inline constexpr const char* MailAddresseeCaption = "Choice of addressee";
inline constexpr const char* MailAddressLabel = "Delivery address: ";
inline constexpr const char* MailSendButton = "Send";
inline constexpr const char* MailCancelButton = "Cancel";
inline constexpr const char* MailNoAddress = "Address of delivery isn't specified.";
inline constexpr const char* MailBadAddress = "Incorrect e-mail address!";
inline constexpr const char* MailConnectError = "Error of connection to SMTP-server!";
// MailErrorText ends with ": " and MailSendError with a blank, so the error text is appended
// straight after each.
inline constexpr const char* MailErrorText = "Error text: ";
inline constexpr const char* MailSendError = "Error of message sending: Error text ";
inline constexpr const char* MailSubject = "delivery order -";
// Names the settings key stSMTPServer literally, so the text must change with the key's name.
inline constexpr const char* MailNoServer = "No SMTP server is set (stSMTPServer)";
inline constexpr const char* LayoutFilter = "Список диспетчера|*PSGrid.ini|ini файл|*.ini|все|*.*";
// Four caption|pattern pairs; the first, .xlsx, matches the extension of ExportProposedName.
inline constexpr const char* ExportFilter = "EXCEL|*.xlsx|XML|*.xml|TEXT|*.txt|HTML|*.html";
// %1 and %2 land inside the parentheses: .arg("A", "B") gives "grid (A-B).xlsx"; a value holding a
// character a file name cannot contain, such as "/", keeps the result from serving as a name.
inline constexpr const char* ExportProposedName = "grid (%1-%2).xlsx";
inline constexpr const char* LabelPreviewCaption = "Label";
inline constexpr const char* LabelPrintButton = "Print";
inline constexpr const char* LabelCloseButton = "Close";
inline constexpr const char* ListPrintTitle = "Orders %1 - %2";
// Three placeholders: .arg("a", "b", "c") gives "a: b (c)".
inline constexpr const char* ListGroupRows = "%1: %2 (%3)";
// end of additional reports, labels, e-mail, layouts, printing and export of the list
// CardSystem client
inline constexpr const char* CSSignMalformed
    = "CardSystem signature settings malformed: %1; request bodies are sent unsigned";
// ReadCSSignScheme fills %1 with the comma-joined names of the unset keys, such as "stCSSignKey,
// stCSSignOrder"; CSSignMalformed gets entries of the form "key (reason)". Neither is given any
// setting's value.
inline constexpr const char* CSSignNotSet
    = "CardSystem signature settings not set: %1; request bodies are sent unsigned";
// CSConnectError and CSReadError end with CR LF, so a message appended to them starts on its own
// line.
inline constexpr const char* CSConnectError = "CardSystem connection error with messge: \r\n";
inline constexpr const char* CSReadError = "CardSystem ReadData Eror: \r\n";
// %1 is the Content-Length received and %2 the byte limit: .arg(5000).arg(4096) gives
// "Content-Length 5000 exceeds 4096 bytes".
inline constexpr const char* CSAnswerTooLong = "CardSystem answer too long: Content-Length %1 exceeds %2 bytes";
// %1 is the header value as received, shown between single quotes.
inline constexpr const char* CSBadContentLength = "CardSystem answer: '%1' is not a valid Content-Length";
inline constexpr const char* CSNoTemplate = "CardSystem request template %1 cannot be read";
inline constexpr const char* CSNotConnected = "CardSystem connection closed";
inline constexpr const char* CSCancelled = "CardSystem request cancelled";
// end of CardSystem client

// several stations on one database: stale orders, row locks, lost connections
inline constexpr const char* OrderChangedElsewhere = "The order was changed at another station";
// %2 is a number of seconds: a lock wait measured in milliseconds must be divided by 1,000 first,
// so 15,000 ms reads "locked for 15 s".
inline constexpr const char* OrderLockTimeout
    = "The order %1 is held by another station: it stayed locked for %2 s. Try again later.";
// Four placeholders in text order: the status asked for, the order, the cash server's reason, and
// the status the database holds again. Fill them in one multi-argument arg call, because the
// reason comes from the server and may itself contain %n.
inline constexpr const char* CashStatusReverted
    = "The cash server did not take status %1 of the order %2 (%3). The database holds status %4 again, as the cash server does.";
// Three placeholders: the order, the reason, and the status the database holds.
inline constexpr const char* CashStatusUnknown
    = "The cash server did not answer about the order %1 (%2) and could not be asked again. The database holds status %3; check the order's status on the cash server.";
// Five placeholders; QString::arg takes up to nine QString arguments in one call, so all of them
// can be filled at once.
inline constexpr const char* CashStatusDiffers
    = "The cash server did not take status %1 of the order %2 (%3). The database holds status %4, the cash server holds status %5.";
// A log line: %1 the status, %2 the order, %3 the failure of the answer.
inline constexpr const char* LogCashStatusTakenLate
    = "The cash server took status %1 of the order %2 although its answer failed: %3";
inline constexpr const char* DepartureNotStored
    = "The departure could not be saved in the delivery database; the order was not changed. Try again.";
// DbConnectionDown answers a user's action; DbConnectionLostWarning is the shorter text for the
// list while it waits.
inline constexpr const char* DbConnectionDown
    = "There is no connection to the database now; the station connects again by itself. Try again in a moment.";
inline constexpr const char* DbConnectionLostWarning
    = "No connection to the database: the list waits for it";
// In these database log lines %1 takes the error text; the Compare variants carry the "Comparison
// thread:" prefix so their lines can be told apart in the one log file.
inline constexpr const char* LogDbConnectionLost = "The connection to the database is lost: %1";
inline constexpr const char* LogDbReconnectFailed = "The database cannot be reached yet: %1";
inline constexpr const char* LogDbReconnected = "The connection to the database is open again";
inline constexpr const char* LogCompareDbLost = "Comparison thread: the connection to the database is lost: %1";
inline constexpr const char* LogCompareDbReconnected = "Comparison thread: the connection to the database is open again";
// end of several stations on one database
// order corrections, selection dialogs, call-centre exchange
inline constexpr const char* WarningCaption = "Warning";
// A carriage return separates the statement from the question.
inline constexpr const char* NoDishLeft = "Order doesnt contain any dish!\rDelete the whole order?";
inline constexpr const char* VoidsCaption = "Deletions";
inline constexpr const char* VoidsHeading = "Reasons of refusal";
inline constexpr const char* OkButton = "OK";
inline constexpr const char* OutOfLimits = "Meaning comes out of limits allowed!";
inline constexpr const char* InvoiceNumberCaption = "№ накладной";
inline constexpr const char* TableNumberCaption = "№ стола";
inline constexpr const char* CorrectionNotCommitted
    = "The change of the order %1 could not be saved in the delivery database. Check the order and try again.";
// Two literals joined into one text; the escaped quotes show as plain double quotes around the
// command's name, and %1 is the order.
inline constexpr const char* CCMarkNotSaved
    = "The call-centre mark of the order %1 could not be saved: the order does not travel to the other side. "
      "Change the order again or send it with \"Send the order to the center/branch\".";
inline constexpr const char* CCEventNotSaved
    = "The call-centre event of the restaurant %1 could not be saved: the other side is not told.";
// Two joined literals; %1 is the program's name or path, while the key, section and file named
// here are fixed text.
inline constexpr const char* RunCashMissing
    = "The program that starts the cash application (%1) is not found. Set stRunCash in the section "
      "[SwitchUnitsCaptions] of VIRudedo.ini.";
inline constexpr const char* RunCashFailed = "The program that starts the cash application (%1) could not be started.";
// %1 is the order and %2 the error after which the edit ended; LogEditNotCancelled takes the same
// pair.
inline constexpr const char* LogEditCancelled = "The edit of the order %1 on the cash server was cancelled after: %2";
inline constexpr const char* LogEditNotCancelled = "The edit of the order %1 could not be cancelled on the cash server: %2";
inline constexpr const char* SelectChoose = "Choose";
inline constexpr const char* SelectMulti = "Multi choice (Ctrl)";
inline constexpr const char* ProgressDefault = "Transfer of data about client";
// Same text as ChooseRestaurants above.
inline constexpr const char* ChooseRestaurantsTitle = "Выбирете ресторан(ы)";
inline constexpr const char* RestWorks = "work";
inline constexpr const char* RestDoesntWork = "doesn't work";
// Ends with a blank, so a name appended to it stays apart.
inline constexpr const char* RestChoiceCaption = "Restaurant choice ";
inline constexpr const char* RestNotDefined = "Restaurant isn't defined";
inline constexpr const char* RestStatPeriod = "Statistics of predicted time of forwarder's sending for the period:";
// RestFrom and RestTo contain " : " with blanks on both sides of the colon.
inline constexpr const char* RestFrom = "From : ";
inline constexpr const char* RestTo = "To : ";
inline constexpr const char* RestColumn = "Restaurant";
inline constexpr const char* OrdersCountColumn = "Quantity of orders";
inline constexpr const char* RecountButton = "Re-count";
inline constexpr const char* LogCCCaption = "Transport work";
inline constexpr const char* LogCCExit = "Exit";
// The four blanks between "Show" and "From:" are part of the caption.
inline constexpr const char* LogCCShowFrom = "Show    From:";
inline constexpr const char* LogCCTill = "Till:";
inline constexpr const char* LogCCDate = "Date";
inline constexpr const char* LogCCTime = "Time";
inline constexpr const char* LogCCOperation = "Operation";
inline constexpr const char* LogCCEvent = "Event";
inline constexpr const char* LogCCOrder = "Order";
inline constexpr const char* LogCCReadFailed = "The transport log could not be read: %1";
// end of order corrections, selection dialogs, call-centre exchange
// report preview files and report designer
inline constexpr const char* ExportHtmlFile = "HTML to Reports\\COrderRep.html";
// In the source "\\" is one backslash, so the text reads "Reports\COrderRep.txt" after the
// caption; the HTML and XML texts share that relative path form.
inline constexpr const char* ExportTextFile = "Text to Reports\\COrderRep.txt";
inline constexpr const char* ExportXmlFile = "Spreadsheet XML to Reports\\COrderRep.xml";
inline constexpr const char* ReportFileOverwrite = "The file %1 exists. Overwrite it?";
// %1 is the folder's path.
inline constexpr const char* ReportFolderNotMade = "Cannot make the folder %1";
// Two placeholders around " / " and a trailing " ...": .arg(3).arg(10) gives "3 / 10 ...".
inline constexpr const char* PreviewLayingOut = "%1 / %2 ...";
// end of report preview files and report designer


// ---- order journal and reconciler ------------------------------------------------------------
// a database without the journal (the database string)
inline constexpr const char* JournalMissing
    = "The delivery database has no order journal: run \"dlvdb upgrade %1\" to add it. The station works on "
      "without the journal, and what a command leaves unfinished after a crash is not settled.";
// another station took over the command's entry (order number, station)
inline constexpr const char* JournalHeldElsewhere
    = "The order %1 is being finished by another station (%2): this station sends nothing more for it.";

} // namespace msg
