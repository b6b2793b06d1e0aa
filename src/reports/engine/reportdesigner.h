#pragma once
// The report designer: the page with its bands drawn to scale, objects selected (a click;
// Ctrl or Shift click adds or takes away; a rubber band over empty space), moved together and
// resized with the mouse (drag the body to move, the lower right corner to resize), deleted
// together (Delete), a property panel (text, position, size, font, alignment, frame, format,
// stretch, image file; of the band its height, a group header's condition and a master band's
// data set), texts, lines and images added, bands added and removed, undo and redo of every
// change, save, and a live preview of the template (names it cannot know are shown in brackets).
//
//     TReportDesigner d(parent); d.openFile(path); d.exec();
//
// Threading: GUI thread.

#include "reports/engine/reporttemplate.h"

#include <QDialog>

#include <functional>
#include <set>

class QAction;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QFontComboBox;
class QGraphicsScene;
class QGraphicsView;
class QLineEdit;
class QPlainTextEdit;
class DesignerObjectItem;

class TReportDesigner : public QDialog {
    Q_OBJECT
public:
    explicit TReportDesigner(QWidget* parent = nullptr);
    ~TReportDesigner() override;

    // Errors shown in a box. A file that does not exist yet starts a new template, which the
    // first save writes there after asking for the path (the file named here proposed).
    void openFile(const QString& path);
    bool save();                                 // to the file it was opened from
    bool isNew() const { return m_path.isEmpty(); }
    // Replace the save-path dialog (answers the path, empty: cancelled) and the question before
    // closing with changes (answers QMessageBox::Yes, No or Cancel), e.g. in tests.
    void setSavePathChooser(std::function<QString(const QString& proposed)> f) { m_chooseSavePath = std::move(f); }
    void setSaveQuestion(std::function<int(const QString& text)> f) { m_askSave = std::move(f); }
    void setTemplate(const ReportTemplate& t);
    const ReportTemplate& reportTemplate() const { return m_tpl; }
    bool isModified() const { return m_modified; }

    // Editing commands (also on the toolbar).
    void addText();
    void addLine();
    // An image from the file (empty: asks for one; a file inside the template's folder is kept
    // relative to it).
    void addImage(const QString& file = QString());
    void deleteSelected();
    void addBand(BandType type);
    void removeBand(int index);
    void showPreview();
    void undo();
    void redo();
    bool canUndo() const { return !m_undo.empty(); }
    bool canRedo() const { return !m_redo.empty(); }
    // Replaces the image file dialog (tests).
    void setImageChooser(std::function<QString()> f) { m_chooseImage = std::move(f); }
    // The object whose properties the panel shows, as band and object index (-1 when none);
    // with no object, the band of the panel.
    std::pair<int, int> selection() const { return m_sel; }
    // Every selected object, in band and object order.
    std::vector<std::pair<int, int>> selectedObjects() const { return { m_selected.begin(), m_selected.end() }; }
    void select(int band, int object);
    // Selects a band (no object): the panel shows its height, condition and data set.
    void selectBand(int band);
    QGraphicsView* view() const { return m_view; }
    static constexpr double PxPerMm = 3.0;
    // The scene position of a band's top edge.
    double bandTop(int band) const;

    // called by the items
    void objectGeometryChanged(int band, int object, const QRectF& mmRect);
    void selectedItemsMoved();
    void itemSelected(int band, int object);
    void bandClicked(int band);

private:
    void rebuild();
    void scheduleRebuild();
    void loadProperties();
    void applyProperties();
    void applyBandProperties();
    void sceneSelectionChanged();
    // Runs an edit of the template as one undo step (nothing when it changed nothing); edits
    // with the same non-empty key one after the other are one step (typing).
    void change(const std::function<void()>& edit, const QString& key = QString());
    void addObject(ReportObject o);
    // Undo (from the undo list to the redo list) or redo (the other way).
    void step(std::vector<ReportTemplate>& from, std::vector<ReportTemplate>& to);
    void updateActions();
    void closeEvent(QCloseEvent* e) override;
    void reject() override;
    // With changes: asks whether to save them (and saves); false when the window stays open.
    bool mayClose();

    ReportTemplate m_tpl;
    QString m_path;
    QString m_proposedPath; // a new template: where it is meant to be saved
    std::function<QString(const QString&)> m_chooseSavePath;
    std::function<int(const QString&)> m_askSave;
    bool m_modified = false;
    bool m_loading = false;
    std::pair<int, int> m_sel { -1, -1 };
    QGraphicsScene* m_scene = nullptr;
    QGraphicsView* m_view = nullptr;
    QPlainTextEdit* m_text = nullptr;
    QDoubleSpinBox *m_left = nullptr, *m_top = nullptr, *m_width = nullptr, *m_height = nullptr, *m_size = nullptr;
    QDoubleSpinBox* m_bandHeight = nullptr;
    QFontComboBox* m_font = nullptr;
    QCheckBox *m_bold = nullptr, *m_italic = nullptr, *m_frame = nullptr, *m_stretch = nullptr;
    QComboBox* m_align = nullptr;
    QComboBox* m_bandType = nullptr;
    QLineEdit* m_format = nullptr;
    QLineEdit* m_imageFile = nullptr;
    QLineEdit* m_condition = nullptr;
    QLineEdit* m_dataset = nullptr;
    QAction* m_undoAction = nullptr;
    QAction* m_redoAction = nullptr;
    std::vector<double> m_bandTops;
    std::set<std::pair<int, int>> m_selected;
    std::vector<ReportTemplate> m_undo, m_redo;
    QString m_undoKey;
    bool m_rebuilding = false;
    bool m_typing = false;
    bool m_rebuildPending = false;
    std::function<QString()> m_chooseImage;
};
