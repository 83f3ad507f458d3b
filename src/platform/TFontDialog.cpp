#include "platform/TFontDialog.h"

#include "platform/DialogPlacement.h"
#include "platform/RunModal.h"

#include <QApplication>
#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontDatabase>
#include <QFontDialog>
#include <QFontInfo>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QWindow>
#include <array>
#include <memory>

namespace platform {

namespace {

    struct NamedColor {
        TColor color;
        const char* name;
    };

    // The sixteen standard colours, as 0x00BBGGRR values.
    const std::array kStandardColors {
        NamedColor { 0x000000, "Fekete" },
        NamedColor { 0x000080, "Bordó" },
        NamedColor { 0x008000, "Zöld" },
        NamedColor { 0x008080, "Olívazöld" },
        NamedColor { 0x800000, "Sötétkék" },
        NamedColor { 0x800080, "Lila" },
        NamedColor { 0x808000, "Pávakék" },
        NamedColor { 0x808080, "Szürke" },
        NamedColor { 0xC0C0C0, "Ezüst" },
        NamedColor { 0x0000FF, "Piros" },
        NamedColor { 0x00FF00, "Világoszöld" },
        NamedColor { 0x00FFFF, "Sárga" },
        NamedColor { 0xFF0000, "Kék" },
        NamedColor { 0xFF00FF, "Fukszia" },
        NamedColor { 0xFFFF00, "Ciánkék" },
        NamedColor { 0xFFFFFF, "Fehér" },
    };

    // The name the colour list gives a current colour that is none of the standard ones.
    QString otherColorName(TColor color)
    {
        switch (color) {
        case clWindowText:
            return QStringLiteral("Ablakszöveg");
        case clWindow:
            return QStringLiteral("Ablak");
        case clBtnFace:
            return QStringLiteral("Gombfelület");
        default:
            return QStringLiteral("Egyéni");
        }
    }

    QIcon swatch(TColor color, int side)
    {
        QPixmap pixmap(side, side);
        pixmap.fill(ColorToQColor(color));
        QPainter painter(&pixmap);
        painter.setPen(Qt::black);
        painter.drawRect(0, 0, side - 1, side - 1);
        return QIcon(pixmap);
    }

    // The sample shows a few letters of the code page, accented ones among them.
    const char* const kSampleText = "AaBbÁáŐőŰű";

} // namespace

QFont chooserFont(const TFont& font, int pixelsPerInch)
{
    const QFont drawn = font.ToQFont();
    const QFontInfo matched(drawn);
    QFont start(matched.family());
    start.setPointSizeF(pointsFromPixels(
        drawn.pixelSize() > 0 ? drawn.pixelSize() : matched.pixelSize(), pixelsPerInch));
    start.setWeight(font.Style.fsBold ? QFont::Bold : QFont::Normal);
    start.setItalic(font.Style.fsItalic);
    start.setUnderline(font.Style.fsUnderline);
    start.setStrikeOut(font.Style.fsStrikeOut);
    // The chooser looks styles up by name and takes its first one when the name is not the
    // face's, so name the style that the font matcher draws the weight and slant with.
    const QString style = QFontInfo(start).styleName();
    if (QFontDatabase::styles(start.family()).contains(style))
        start.setStyleName(style);
    return start;
}

TFont confirmedFont(const TFont& old, const QFont& chosen, const QString& shownFamily, TColor color,
    int pixelsPerInch)
{
    TFont font = old;
    const QString family = chosen.family();
    if (!family.isEmpty() && family != shownFamily)
        font.Name = family.left(31);
    const int pixels = chosen.pointSizeF() > 0
        ? pixelsFromPoints(chosen.pointSizeF(), pixelsPerInch)
        : chosen.pixelSize();
    if (pixels > 0)
        font.Height = -pixels;
    font.Style.fsBold = chosen.weight() > QFont::Normal;
    font.Style.fsItalic = chosen.italic();
    font.Style.fsUnderline = chosen.underline();
    font.Style.fsStrikeOut = chosen.strikeOut();
    font.Color = color;
    return font;
}

QLineEdit* chooserSizeBox(const QFontDialog& chooser)
{
    for (QLineEdit* edit : chooser.findChildren<QLineEdit*>()) {
        if (edit->validator() != nullptr)
            return edit;
    }
    return nullptr;
}

FontDialogWindow::FontDialogWindow(const TFont& initial, int pixelsPerInch, QWidget* owner)
    : QDialog(owner)
    , m_initial(initial)
    , m_pixelsPerInch(pixelsPerInch)
    , m_chooser(new QFontDialog(this))
{
    setObjectName(QStringLiteral("FontDialog"));
    setWindowTitle(QStringLiteral("Betűtípus"));
    setWindowModality(Qt::ApplicationModal);

    // Made a part of this window before anything else, the chooser comes first in the tab order,
    // so its face list has the focus when the window opens.
    m_chooser->setObjectName(QStringLiteral("FontChooser"));
    m_chooser->setWindowFlags(Qt::Widget);
    m_colors = new QComboBox(this);
    m_colorLabel = new QLabel(QStringLiteral("&Szín:"), this);
    m_sample = new QLabel(QString::fromUtf8(kSampleText), this);
    m_chooser->setOptions(QFontDialog::NoButtons | QFontDialog::DontUseNativeDialog);
    m_chooser->setSizeGripEnabled(false);
    m_chooser->setCurrentFont(chooserFont(initial, pixelsPerInch));
    m_shownFamily = m_chooser->currentFont().family();
    m_sizeEdit = chooserSizeBox(*m_chooser);

    m_colors->setObjectName(QStringLiteral("ColorBox"));
    m_colorLabel->setBuddy(m_colors);
    fillColors(initial.Color);

    frameSample();
    arrange();
    updateSample();
    followChoice();
}

void FontDialogWindow::frameSample()
{
    m_sample->setObjectName(QStringLiteral("Sample"));
    m_sample->setAlignment(Qt::AlignCenter);
    m_sample->setAutoFillBackground(true);
    m_sample->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    m_sample->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    m_sample->setMinimumSize(fontMetrics().averageCharWidth() * 24, fontMetrics().height() * 4);
}

void FontDialogWindow::followChoice()
{
    // The sample follows every change of the choice, a size being typed included.
    connect(m_chooser, &QFontDialog::currentFontChanged, this, &FontDialogWindow::updateSample);
    connect(m_colors, &QComboBox::currentIndexChanged, this, &FontDialogWindow::updateSample);
    if (m_sizeEdit != nullptr)
        connect(m_sizeEdit, &QLineEdit::textChanged, this, &FontDialogWindow::updateSample);
    // Enter in the chooser's lists confirms, Escape in them cancels, as in the rest of the window.
    connect(m_chooser, &QDialog::accepted, this, &QDialog::accept);
    connect(m_chooser, &QDialog::rejected, this, &QDialog::reject);
    m_chooser->installEventFilter(this);
}

TFont FontDialogWindow::chosenFont() const
{
    TFont font = confirmedFont(m_initial, m_chooser->currentFont(), m_shownFamily,
        static_cast<TColor>(m_colors->currentData().toInt()), m_pixelsPerInch);
    // With its size box emptied the chooser falls back to the application's default size.
    if (m_sizeEdit != nullptr && m_sizeEdit->text().isEmpty())
        font.Height = m_initial.Height;
    return font;
}

void FontDialogWindow::fillColors(TColor current)
{
    const int side = fontMetrics().height() - 2;
    m_colors->setIconSize(QSize(side, side));
    bool standard = false;
    for (const NamedColor& entry : kStandardColors) {
        m_colors->addItem(swatch(entry.color, side), QString::fromUtf8(entry.name), entry.color);
        standard = standard || entry.color == current;
    }
    // A system colour stays itself, not the red/green/blue it shows as today.
    if (!standard)
        m_colors->insertItem(0, swatch(current, side), otherColorName(current), current);
    m_colors->setCurrentIndex(m_colors->findData(current));
}

void FontDialogWindow::arrange()
{
    auto* outer = new QVBoxLayout(this);
    outer->addWidget(m_chooser, 1);

    // The colour goes with the chooser's effects, and the sample, which shows the colour, takes
    // the place of the chooser's own; where the chooser is built otherwise, both go below it.
    auto* colorRow = new QHBoxLayout;
    colorRow->addWidget(m_colorLabel);
    colorRow->addWidget(m_colors, 1);
    const auto* effect = m_chooser->findChild<QCheckBox*>();
    auto* effects = effect != nullptr ? qobject_cast<QGroupBox*>(effect->parentWidget()) : nullptr;
    if (auto* effectsLayout
        = effects != nullptr ? qobject_cast<QBoxLayout*>(effects->layout()) : nullptr)
        effectsLayout->addLayout(colorRow);
    else
        outer->addLayout(colorRow);

    auto* sampleBox = new QGroupBox(QStringLiteral("Minta"), this);
    auto* sampleLayout = new QVBoxLayout(sampleBox);
    sampleLayout->addWidget(m_sample);
    const auto* qtSampleText
        = m_chooser->findChild<QLineEdit*>(QStringLiteral("qt_fontDialog_sampleEdit"));
    QWidget* qtSample = qtSampleText != nullptr ? qtSampleText->parentWidget() : nullptr;
    std::unique_ptr<QLayoutItem> replaced;
    if (qtSample != nullptr && qtSample != m_chooser && m_chooser->layout() != nullptr)
        replaced.reset(m_chooser->layout()->replaceWidget(qtSample, sampleBox));
    if (replaced != nullptr)
        qtSample->hide();
    else
        outer->addWidget(sampleBox);

    auto* buttons = new QDialogButtonBox(this);
    m_ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    m_cancel = buttons->addButton(QStringLiteral("Mégse"), QDialogButtonBox::RejectRole);
    m_ok->setDefault(true);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    outer->addWidget(buttons);
}

void FontDialogWindow::updateSample()
{
    const TFont font = chosenFont();
    m_sample->setFont(font.ToQFont());
    QPalette pal = m_sample->palette();
    setColorInAllGroups(pal, QPalette::WindowText, ColorToQColor(font.Color));
    setColorInAllGroups(pal, QPalette::Window, ColorToQColor(clWindow));
    m_sample->setPalette(pal);
}

void FontDialogWindow::setVisible(bool visible)
{
    placeBeforeFirstShow(*this, visible);
    QDialog::setVisible(visible);
}

bool FontDialogWindow::eventFilter(QObject* watched, QEvent* event)
{
    // The chooser, a dialog of its own, would swallow Enter for its hidden OK button and close
    // only itself on Escape: both keys, passed up from its boxes, act on this window instead.
    if (watched == m_chooser && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->matches(QKeySequence::Cancel)) {
            reject();
            return true;
        }
        const bool plain = key->modifiers() == Qt::NoModifier
            || (key->modifiers() == Qt::KeypadModifier && key->key() == Qt::Key_Enter);
        if (plain && (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter)) {
            m_ok->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

bool FontDialogWindow::event(QEvent* event)
{
    placeOnFirstActivation(*this, *event, m_placedOnFrame);
    return QDialog::event(event);
}

TFontDialog::TFontDialog(QObject* owner)
    : QObject(owner)
{
}

bool TFontDialog::Execute()
{
    FontDialogWindow dialog(Font, screenPixelsPerInch(), qobject_cast<QWidget*>(parent()));
    if (runModal(dialog) != QDialog::Accepted)
        return false;
    Font = dialog.chosenFont();
    return true;
}

} // namespace platform
