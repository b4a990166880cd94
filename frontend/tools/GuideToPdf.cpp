// Renders the user guide's Markdown text to PDF: GuideToPdf <guide.md> <User_Guide.pdf>.
// Images named in the text are read from the Markdown file's folder and scaled down to the text
// width; a heading starts a new page when it would otherwise end one apart from what follows it.

#include <QAbstractTextDocumentLayout>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextFrame>
#include <QTextImageFormat>
#include <cmath>
#include <cstdio>
#include <vector>

namespace {

// The document is laid out in 1/96 inch, as on screen, and drawn scaled onto the PDF's pages.
constexpr double kLayoutDpi = 96;
constexpr double kFooterHeight = 36;  // below the text of each page: the page number
constexpr int kPageNumberPixels = 12;

bool LoadImages(QTextDocument& document, const QString& folder, double maxWidth) {
    struct Placed {
        int Position;
        int Length;
        QTextImageFormat Format;
    };
    std::vector<Placed> images;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (fragment.charFormat().isImageFormat()) {
                images.push_back({fragment.position(), fragment.length(), fragment.charFormat().toImageFormat()});
            }
        }
    }
    bool ok = true;
    for (Placed& placed : images) {
        const QImage image(folder + '/' + placed.Format.name());
        if (image.isNull()) {
            std::fprintf(stderr, "GuideToPdf: cannot read the image %s\n", qPrintable(placed.Format.name()));
            ok = false;
            continue;
        }
        document.addResource(QTextDocument::ImageResource, QUrl(placed.Format.name()), image);
        const double width = std::min<double>(maxWidth, image.width());
        placed.Format.setWidth(width);
        placed.Format.setHeight(width * image.height() / image.width());
        QTextCursor cursor(&document);
        cursor.setPosition(placed.Position);
        cursor.setPosition(placed.Position + placed.Length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(placed.Format);
    }
    return ok;
}

// The page of a block's first line. A line that does not fit is moved down to the top of the
// next page, away from the block's own position, and the layout's fixed-point positions may put
// it a fraction of a unit above that page's top.
int PageOf(const QTextDocument& document, const QTextBlock& block) {
    double top = document.documentLayout()->blockBoundingRect(block).top();
    if (block.layout() != nullptr && block.layout()->lineCount() > 0) top += block.layout()->lineAt(0).y();
    return static_cast<int>(std::floor((top + 1) / document.pageSize().height()));
}

// Moves a heading to the top of the next page when the heading, or the two blocks after it
// (an introducing sentence, then the picture or table it introduces), would start on the next
// page without it. Headings that follow each other directly move together. One move at a time,
// since each one shifts everything after it.
void KeepHeadingsWithTheirText(QTextDocument& document) {
    for (bool moved = true; moved;) {
        moved = false;
        for (QTextBlock block = document.begin(); block.isValid() && !moved; block = block.next()) {
            if (block.blockFormat().headingLevel() == 0) continue;
            QTextBlock last = block;
            for (int i = 0; i < 2 && last.next().isValid(); ++i) last = last.next();
            if (PageOf(document, last) == PageOf(document, block)) continue;
            QTextBlock first = block;
            while (first.previous().isValid() && first.previous().blockFormat().headingLevel() > 0) {
                first = first.previous();
            }
            QTextBlockFormat format = first.blockFormat();
            if (first == document.begin() || format.pageBreakPolicy() != QTextFormat::PageBreak_Auto) continue;
            format.setPageBreakPolicy(QTextFormat::PageBreak_AlwaysBefore);
            QTextCursor(first).setBlockFormat(format);
            // The layout redoes only the changed block; everything after it moves too.
            document.markContentsDirty(0, document.characterCount());
            moved = true;
        }
    }
}

}  // namespace

int main(int argc, char** argv) {
    QGuiApplication app(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "Usage: GuideToPdf <guide.md> <output.pdf>\n");
        return 2;
    }
    const QString source = QString::fromLocal8Bit(argv[1]);
    QFile file(source);
    if (!file.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "GuideToPdf: cannot read %s\n", argv[1]);
        return 1;
    }

    QPdfWriter pdf(QString::fromLocal8Bit(argv[2]));
    pdf.setTitle(QStringLiteral("Marine TKX for Copper: User Guide"));
    pdf.setCreator(QStringLiteral("GuideToPdf"));
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(22, 18, 22, 14),
                                  QPageLayout::Millimeter));
    const QRectF paper = pdf.pageLayout().paintRect(QPageLayout::Inch);
    const double width = paper.width() * kLayoutDpi;
    const double bodyHeight = paper.height() * kLayoutDpi - kFooterHeight;

    QTextDocument document;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(10.5);
    document.setDefaultFont(font);
    document.setMarkdown(QString::fromUtf8(file.readAll()));
    QTextFrameFormat root = document.rootFrame()->frameFormat();
    root.setMargin(0);
    document.rootFrame()->setFrameFormat(root);
    document.setPageSize(QSizeF(width, bodyHeight));
    if (!LoadImages(document, QFileInfo(source).absolutePath(), width)) return 1;
    KeepHeadingsWithTheirText(document);

    QPainter painter;
    if (!painter.begin(&pdf)) {
        std::fprintf(stderr, "GuideToPdf: cannot write %s\n", argv[2]);
        return 1;
    }
    const double scale = pdf.resolution() / kLayoutDpi;
    QFont numberFont = font;
    numberFont.setPixelSize(kPageNumberPixels);
    for (int page = 0; page < document.pageCount(); ++page) {
        if (page > 0) pdf.newPage();
        painter.save();
        painter.scale(scale, scale);
        painter.save();
        painter.translate(0, -page * bodyHeight);
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(0, page * bodyHeight, width, bodyHeight);
        painter.setClipRect(context.clip);
        document.documentLayout()->draw(&painter, context);
        painter.restore();
        painter.setFont(numberFont);
        painter.drawText(QRectF(0, bodyHeight, width, kFooterHeight), Qt::AlignRight | Qt::AlignBottom,
                         QString::number(page + 1));
        painter.restore();
    }
    return painter.end() ? 0 : 1;
}
