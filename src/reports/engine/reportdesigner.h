#pragma once
// The report designer: the page with its bands drawn to scale, objects selected, moved and
// resized with the mouse (drag the body to move, the lower right corner to resize), a property
// panel (text, position, size, font, alignment, frame, format, stretch), bands added and
// removed, save, and a live preview of the template (names it cannot know are shown in
// brackets).
//
//     TReportDesigner d(parent); d.openFile(path); d.exec();
//
// Threading: GUI thread.

#include "reports/engine/reporttemplate.h"

#include <QDialog>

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

    void openFile(const QString& path);          // errors shown in a box
    bool save();                                 // to the file it was opened from
    void setTemplate(const ReportTemplate& t);
    const ReportTemplate& reportTemplate() const { return m_tpl; }
    bool isModified() const { return m_modified; }

    // Editing commands (also on the toolbar).
    void addText();
    void deleteSelected();
    void addBand(BandType type);
    void removeBand(int index);
    void showPreview();
    // The object selected, as band and object index (-1 when none).
    std::pair<int, int> selection() const { return m_sel; }
    void select(int band, int object);
    QGraphicsView* view() const { return m_view; }
    static constexpr double PxPerMm = 3.0;
    // The scene position of a band's top edge.
    double bandTop(int band) const;

    // called by the items
    void objectGeometryChanged(int band, int object, const QRectF& mmRect);
    void itemSelected(int band, int object);

private:
    void rebuild();
    void loadProperties();
    void applyProperties();
    void closeEvent(QCloseEvent* e) override;

    ReportTemplate m_tpl;
    QString m_path;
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
    std::vector<double> m_bandTops;
};
