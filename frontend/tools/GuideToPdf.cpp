// Renders the user guide's Markdown text to PDF: GuideToPdf <guide.md> <User_Guide.pdf>.
// Images named in the text are read from the Markdown file's folder and scaled to the page width.

#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextFragment>
#include <QTextImageFormat>
#include <cstdio>
#include <vector>

namespace {

// Widest an image may be drawn, in the document's layout units (1/96 inch on screen).
constexpr double kMaxImageWidth = 620;

bool LoadImages(QTextDocument& document, const QString& folder) {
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
        const double width = std::min<double>(kMaxImageWidth, image.width());
        placed.Format.setWidth(width);
        placed.Format.setHeight(width * image.height() / image.width());
        QTextCursor cursor(&document);
        cursor.setPosition(placed.Position);
        cursor.setPosition(placed.Position + placed.Length, QTextCursor::KeepAnchor);
        cursor.setCharFormat(placed.Format);
    }
    return ok;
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
    QTextDocument document;
    QFont font(QStringLiteral("DejaVu Sans"));
    font.setPointSizeF(10.5);
    document.setDefaultFont(font);
    document.setMarkdown(QString::fromUtf8(file.readAll()));
    if (!LoadImages(document, QFileInfo(source).absolutePath())) return 1;

    QPdfWriter pdf(QString::fromLocal8Bit(argv[2]));
    pdf.setTitle(QStringLiteral("Marine TKX for Copper: User Guide"));
    pdf.setCreator(QStringLiteral("GuideToPdf"));
    pdf.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 18, 20, 18),
                                  QPageLayout::Millimeter));
    document.print(&pdf);
    return 0;
}
