// A window with the position slider and one progress bar per style, for looking at the
// controls by eye. With --save DIR it writes a picture of the window and of each
// control, magnified four times, and quits.
#include "controls/QvSlider.h"
#include "controls/XP_ProgressBar.h"

#include <QApplication>
#include <QDir>
#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QTimer>
#include <QWidget>
#include <vector>

namespace {

// Builds a 4 by 4 pale tile with a darker diagonal from (0,0) to (3,3); every bar gets this same
// tile through setImage.
QImage Tiles() {
    QImage tile(4, 4, QImage::Format_RGB32);
    tile.fill(QColor(250, 235, 180));
    for (int i = 0; i < 4; ++i)
        tile.setPixelColor(i, i, QColor(200, 120, 40));
    return tile;
}

// Scaling by 4 with FastTransformation turns each pixel into a 4 by 4 block without smoothing, so
// the picture shows exactly which pixels the control painted.
void SaveMagnified(QWidget& w, const QString& path) {
    const QImage shot = w.grab().toImage();
    shot.scaled(shot.size() * 4, Qt::IgnoreAspectRatio, Qt::FastTransformation).save(path);
}

} // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    // indexOf gives -1 when the flag is absent, and saveAt > 0 also rules out the program name at
    // index 0. A directory must follow the flag; otherwise saveDir stays empty and nothing is
    // saved.
    const int saveAt = int(args.indexOf("--save"));
    const QString saveDir = saveAt > 0 && saveAt + 1 < args.size() ? args.at(saveAt + 1) : QString();

    QWidget window;
    window.setWindowTitle("Controls");
    auto* grid = new QGridLayout(&window);

    auto* slider = new QvSlider(&window);
    // The width is given in twips, the same 7995 the slider tests use, and divided down to pixels.
    slider->setFixedWidth(7995 / QvSlider::kTwipsPerPixel);
    slider->setLargeChange(50);
    slider->setFont(QFont("Tahoma", 9));
    slider->setValue(430);
    slider->setSelStart(200);
    slider->setSelLength(300);
    auto* sliderText = new QLabel(&window);
    QObject::connect(slider, &QvSlider::Paint, sliderText,
                     [=] { sliderText->setText(QString("Value %1").arg(slider->Value())); });
    grid->addWidget(new QLabel("QvSlider", &window), 0, 0);
    grid->addWidget(slider, 0, 1);
    grid->addWidget(sliderText, 0, 2);

    std::vector<XP_ProgressBar*> bars;
    const char* names[] = {"0 blocks", "1 continuous", "2 searching", "3 flat",    "4 etched",
                           "5 shaded", "6 dark",       "7 hatch",     "8 pattern", "9 glass"};
    for (int style = 0; style <= 9; ++style) {
        auto* bar = new XP_ProgressBar(&window);
        // 8025 by 315 twips, which is 535 by 21 pixels.
        bar->setFixedSize(8025 / 15, 315 / 15);
        bar->setFont(QFont("Tahoma", 8));
        bar->setColor(7777923);
        // Only the hatch row gets brush style 2.
        bar->setBrushStyle(style == 7 ? 2 : 0);
        bar->setScrolling(style);
        bar->setImage(Tiles());
        bar->setShowText(style >= 2);
        bar->setValue(45);
        grid->addWidget(new QLabel(names[style], &window), style + 1, 0);
        grid->addWidget(bar, style + 1, 1);
        bars.push_back(bar);
    }
    // The slider drives the bars, so dragging it shows every fill level.
    QObject::connect(slider, &QvSlider::MouseMove, &window, [=](qint16, qint16, float, float) {
        // The bars follow only MouseMove, not keys. With the default Max of 1000, a slider value
        // of 430 sets every bar to 43.
        for (XP_ProgressBar* bar : bars)
            bar->setValue(slider->Value() / 10);
    });
    window.show();

    if (!saveDir.isEmpty()) {
        QDir().mkpath(saveDir);
        // The delay lets the shown window lay out and paint before it is grabbed. Capturing by
        // reference holds because main's locals live until exec returns.
        QTimer::singleShot(200, [&] {
            window.grab().save(saveDir + "/window.png");
            SaveMagnified(*slider, saveDir + "/slider.png");
            for (int style = 0; style <= 9; ++style)
                SaveMagnified(*bars[size_t(style)], saveDir + QString("/bar%1.png").arg(style));
            // Quitting ends exec, so with --save the program exits once the pictures are written.
            app.quit();
        });
    }
    return app.exec();
}
