// The window's own commands: format choices, quality, slider dispatch, the
// recording file, deleting it, web links, the player half, automatic stop
// and the start of a conversion; and the buttons of the recorder.
#include <QAbstractSlider>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>

#include <unistd.h>

#include "app/app_values.h"
#include "app/c_number.h"
#include "app/dialog_template.h"
#include "app/file_chooser.h"
#include "app/main_dialog.h"
#include "app/url_opener.h"
#include "common/build_settings.h"
#include "common/prompt.h"
#include "common/text_convert.h"
#include "encode/encode_job.h"
#include "widgets/bitmap_button.h"
#include "widgets/color_button.h"
#include "widgets/trackbar_notifier.h"
#include "widgets/wheel_lock_slider.h"

namespace {

// One format check box: the member it selects, the others of its group,
// and the recording format field it sets.
struct FormatChoice {
    int id;
    int MainDialog::*selected;
    int MainDialog::*cleared[2];
    int RecordFormatValues::*field;
    int value;
};

const FormatChoice kFormatChoices[] = {
    {1002, &MainDialog::m_Mono, {&MainDialog::m_Stereo, nullptr}, &RecordFormatValues::channels, 1},
    {1003, &MainDialog::m_Stereo, {&MainDialog::m_Mono, nullptr}, &RecordFormatValues::channels, 2},
    {1005, &MainDialog::m_Bits8, {&MainDialog::m_Bits16, nullptr}, &RecordFormatValues::bitsPerSample, 8},
    {1006, &MainDialog::m_Bits16, {&MainDialog::m_Bits8, nullptr}, &RecordFormatValues::bitsPerSample, 16},
    {1004, &MainDialog::m_Rate44k, {&MainDialog::m_Rate22k, &MainDialog::m_Rate11k},
     &RecordFormatValues::samplesPerSec, 44100},
    {1007, &MainDialog::m_Rate22k, {&MainDialog::m_Rate44k, &MainDialog::m_Rate11k},
     &RecordFormatValues::samplesPerSec, 22050},
    {1008, &MainDialog::m_Rate11k, {&MainDialog::m_Rate44k, &MainDialog::m_Rate22k},
     &RecordFormatValues::samplesPerSec, 11025},
};

constexpr char kRecordFileFilter[] = "파일 이름을 적어주세요.(*.wav)|*.wav|All Files(*.*)|*.*||";
constexpr char kAlreadyConverting[] = "이미 변환 중입니다. 변환이 끝난 뒤에 다시 눌러 주세요.";
constexpr char kNotConverted[] = "녹음된 파일이 아직 Ogg로 바뀌지 않아 지우지 않았습니다: ";
// A tag text is captured into a 256-byte buffer.
constexpr std::size_t kTagTextLimit = 255;

QString QualityText(float quality)
{
    return QString::asprintf(" %2.2f", static_cast<double>(quality));
}

}  // namespace

void MainDialog::ConnectHandlers()
{
    for (const FormatChoice& choice : kFormatChoices) {
        const int id = choice.id;
        connect(Item<QCheckBox>(id), &QCheckBox::clicked, this, [this, id] { OnFormatChoice(id); });
    }
    connect(Item<QLineEdit>(1022), &QLineEdit::textChanged, this, &MainDialog::OnQualityText);
    // Every slider of the window reports through the same scroll codes; the
    // volume faders take theirs in their own bindings, and only there.
    for (QAbstractSlider* slider : findChildren<QAbstractSlider*>(Qt::FindDirectChildrenOnly)) {
        if (slider->findChild<TrackbarNotifier*>(QString(), Qt::FindDirectChildrenOnly) != nullptr)
            continue;
        auto* notifier = new TrackbarNotifier(slider);
        connect(notifier, &TrackbarNotifier::scrolled, this,
                [this, slider](int code, int position) { OnHScroll(slider, code, position); });
    }
    connect(Item<QPushButton>(1011), &QPushButton::clicked, this, &MainDialog::OnChooseRecordFile);
    connect(Item<QPushButton>(1015), &QPushButton::clicked, this, &MainDialog::OnDeleteConvertedWav);
    connect(Item<QPushButton>(1027), &QPushButton::clicked, this, &MainDialog::OnDeleteRecording);
    connect(Item<QPushButton>(1012), &QPushButton::clicked, this, &MainDialog::OnOpenGuidePage);
    connect(Item<BitmapButton>(1016), &BitmapButton::clicked, this, &MainDialog::OnOpenHomePage);
    connect(Item<QPushButton>(1051), &QPushButton::clicked, this, &MainDialog::OnPlayerPanel);
    connect(Item<QCheckBox>(1061), &QCheckBox::clicked, this, &MainDialog::OnAutoStop);
    connect(Item<QPushButton>(1010), &QPushButton::clicked, this, &MainDialog::OnConvertToOgg);
    connect(Item<QPushButton>(1000), &QPushButton::clicked, this, &MainDialog::OnStartRecording);
    connect(Item<QPushButton>(1055), &QPushButton::clicked, this, [this] { m_Recorder.PauseResume(); });
    connect(Item<QPushButton>(1001), &QPushButton::clicked, this, &MainDialog::OnStopRecording);
}

void MainDialog::OnFormatChoice(int id)
{
    for (const FormatChoice& choice : kFormatChoices) {
        if (choice.id != id)
            continue;
        this->*choice.selected = 1;
        for (int MainDialog::*other : choice.cleared)
            if (other != nullptr)
                this->*other = 0;
        DoDataExchange();
        RecordFormat.*choice.field = choice.value;
        return;
    }
}

void MainDialog::OnQualityText()
{
    EncodeQuality = static_cast<float>(AtoF(Item<QLineEdit>(1022)->text().toStdString()));
    m_QualitySlider->setValue(TruncatedPosition(EncodeQuality));
}

void MainDialog::OnHScroll(QAbstractSlider* slider, int code, int position)
{
    // Whatever moved the thumb (arrow, Home/End, page step, drag), what it
    // controls follows; the end of a move leaves it where it is.
    if (code == TB_THUMBPOSITION || code == TB_ENDTRACK)
        return;
    if (slider == m_QualitySlider) {
        EncodeQuality = static_cast<float>(position);
        Item<QLineEdit>(1022)->setText(QualityText(EncodeQuality));
    } else if (slider == m_SeekSlider) {
        emit seekRequested(position);
    }
}

void MainDialog::OnChooseRecordFile()
{
    const SaveFileOptions options{QStringLiteral("wav"), QString::fromUtf8(kRecordFileFilter), true};
    QString path;
    if (m_Ports.fileChooser->ChooseSaveFile(options, &path))
        RecordPath = QFile::encodeName(path).toStdString();
}

void MainDialog::OnDeleteRecording()
{
    // Silent either way: a missing file is simply not there afterwards.
    static_cast<void>(::unlink(RecordPath.c_str()));
}

void MainDialog::OnDeleteConvertedWav()
{
    // The only copy of a recording goes only once its Ogg file is really there.
    if (!m_Conversions.Converted(RecordPath)) {
        m_Ports.prompt->ShowMessage(kNotConverted + ToDisplayText(RecordPath, LocalCodeset()));
        return;
    }
    OnDeleteRecording();
}

void MainDialog::OnOpenGuidePage()
{
    m_Ports.urlOpener->OpenUrl(QString::fromUtf8(GuidePageAddress));
}

void MainDialog::OnOpenHomePage()
{
    m_Ports.urlOpener->OpenUrl(QString::fromUtf8(HomePageAddress));
}

void MainDialog::OnPlayerPanel()
{
    int newWidth = width();
    if (PlayerPanelShown == 1) {
        PlayerPanelShown = 0;
        newWidth -= kPlayerHalfWidth;
    } else {
        PlayerPanelShown = 1;
        newWidth += kPlayerHalfWidth;
    }
    DoDataExchange();
    setFixedSize(newWidth, height());  // the top-left corner stays
}

void MainDialog::OnAutoStop()
{
    AutoStopEnabled = AutoStopEnabled == 1 ? 0 : 1;
    DoDataExchange();
}

void MainDialog::OnConvertToOgg()
{
    const std::string codeset = LocalCodeset();
    auto tag = [this, &codeset](int id) { return ToCodePage(Item<QLineEdit>(id)->text().toStdString(), codeset, kTagTextLimit); };
    EncodeJobRequest request;
    request.inputPath = RecordPath;
    request.quality = EncodeQuality;
    request.title = tag(1035);
    request.date = tag(1036);
    request.encodedBy = tag(1037);
    request.genre = tag(1038);
    auto status = std::make_shared<EncodeJobStatus>();
    // Two jobs over the same files would write one output file at once.
    if (StartEncodeJob(std::move(request), *m_Ports.prompt, status) == EncodeStartResult::AlreadyRunning)
        m_Ports.prompt->ShowMessage(kAlreadyConverting);
    else
        m_Conversions.Started(RecordPath, std::move(status));
}
