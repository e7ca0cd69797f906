#include "notifier_item.h"

#include "bus_object.h"
#include "bus_types.h"
#include "x11_display.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusServiceWatcher>
#include <QDBusVariant>
#include <QTimer>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

#include <chrono>

namespace pelmar {

namespace {

const QString watcherService = QStringLiteral("org.kde.StatusNotifierWatcher");
const QString watcherPath = QStringLiteral("/StatusNotifierWatcher");
const QString itemInterface = QStringLiteral("org.kde.StatusNotifierItem");
// The same interface under the name of the freedesktop draft, as some hosts call it.
const QString draftItemInterface = QStringLiteral("org.freedesktop.StatusNotifierItem");
const QString itemPath = QStringLiteral("/StatusNotifierItem");
const QString menuPath = QStringLiteral("/MenuBar");
const QString propertiesInterface = QStringLiteral("org.freedesktop.DBus.Properties");

// How long a call to the watcher may take before it is given up.
constexpr int callTimeoutMs = 2000;

// How many calls make a burst whose memory is worth giving back, and how long
// the calls must have stopped for the burst to be over.
constexpr std::uint64_t burstCalls = 1000;
constexpr std::chrono::milliseconds quietTime{250};

// The bus may take long to read a flood's replies.
constexpr int burstTimeoutMs = 60000;

const QString busService = QStringLiteral("org.freedesktop.DBus");
const QString busPath = QStringLiteral("/org/freedesktop/DBus");

bool timedOut(const QDBusError& error) {
    return error.type() == QDBusError::NoReply || error.type() == QDBusError::Timeout ||
           error.type() == QDBusError::TimedOut;
}

// The watcher's answer to IsStatusNotifierHostRegistered: true only for a
// boolean true in a variant, whatever else a watcher may send.
bool saysHostRegistered(const QDBusMessage& reply) {
    if (reply.type() != QDBusMessage::ReplyMessage || reply.signature() != QLatin1String("v")) {
        return false;
    }
    const QVariant value = reply.arguments().constFirst().value<QDBusVariant>().variant();
    return value.metaType().id() == QMetaType::Bool && value.toBool();
}

// glibc keeps the memory freed inside its heap; this hands every whole free
// page back to the system.
void giveBackFreeMemory() {
#if defined(__GLIBC__)
    malloc_trim(0);
#endif
}

void runHook(const std::function<void()>& hook) {
    if (hook) {
        hook();
    }
}

} // namespace

class NotifierItem::Bus {
public:
    Bus(const QString& title, Hooks hooks)
        : connection_(sessionBusKnown() ? QDBusConnection::sessionBus()
                                        : QDBusConnection(QStringLiteral("pelmar-no-bus"))),
          title_(title), hooks_(std::move(hooks)),
          item_(connection_, {itemInterface, draftItemInterface},
                QString::fromUtf8(itemIntrospection), itemMethods()),
          menu_(connection_, {hooks_.menu, hooks_.chosen}) {
        registerItemTypes();
        updateProperties();
        if (!connection_.isConnected()) {
            return;
        }
        if (!item_.exportAt(itemPath) || !menu_.exportAt(menuPath)) {
            return;
        }
        watcher_ = std::make_unique<QDBusServiceWatcher>(watcherService, connection_,
                                                         QDBusServiceWatcher::WatchForOwnerChange);
        QObject::connect(watcher_.get(), &QDBusServiceWatcher::serviceOwnerChanged,
                         [this](const QString&, const QString&, const QString& owner) {
                             watcherChanged(!owner.isEmpty());
                         });
        followHosts();
        askWatcher();
    }

    bool inTray() const { return registered_ && hostRegistered_; }
    // Only the first answers keep the other tray waiting: after a watcher that
    // did not answer in time, the XEmbed tray serves meanwhile.
    bool deciding() const {
        return (registration_ != nullptr || hostQuestion_ != nullptr) &&
               !(registrationAnswered_ && hostAnswered_);
    }

    void setImage(const QImage& image) {
        images_ = busImages(image);
        updateProperties();
        tellHosts(QStringLiteral("NewIcon"));
    }

    void setToolTip(const QString& text) {
        if (text == toolTip_) {
            return;
        }
        toolTip_ = text;
        updateProperties();
        tellHosts(QStringLiteral("NewToolTip"));
    }

    void setAccessibleDesc(const QString& text) {
        if (text == accessibleDesc_) {
            return;
        }
        accessibleDesc_ = text;
        updateProperties();
    }

    // A tray that only asks before it shows the menu does not say when it
    // closed it: on X, where menus are windows of their own, the menu is
    // open while one is on the screen, once it has had a moment to appear.
    bool menuOpen() const {
        constexpr std::chrono::milliseconds timeToAppear{1000};
        if (menu_.saidOpen()) {
            return true;
        }
        const auto asked = menu_.askedToShowFor();
        return asked && (*asked < timeToAppear || !x11Display() || x11MenuShown());
    }

    void setActive(bool on) {
        if (on == active_) {
            return;
        }
        active_ = on;
        updateProperties();
        item_.emitSignal(QStringLiteral("NewStatus"), {status()});
    }

    void menuChanged() { menu_.refresh(); }

    void tick() {
        if (registrationRetryDue_ && registration_ == nullptr) {
            registerWithWatcher();
        }
        if (hostRetryDue_ && hostQuestion_ == nullptr) {
            askForHost();
        }
        releaseMemoryAfterBurst();
    }

private:
    std::vector<BusObject::Method> itemMethods() {
        const auto position = QStringLiteral("ii");
        return {
            {QStringLiteral("Activate"), position,
             [this](const QDBusMessage& m) { answerThen(m, hooks_.activate); }},
            {QStringLiteral("ContextMenu"), position,
             [this](const QDBusMessage& m) { answerThen(m, hooks_.contextMenu); }},
            {QStringLiteral("SecondaryActivate"), position,
             [this](const QDBusMessage& m) { item_.answer(m); }},
            {QStringLiteral("Scroll"), QStringLiteral("is"),
             [this](const QDBusMessage& m) { item_.answer(m); }},
        };
    }

    void answerThen(const QDBusMessage& message, const std::function<void()>& hook) {
        item_.answer(message);
        runHook(hook);
    }

    QString status() const {
        return active_ ? QStringLiteral("Active") : QStringLiteral("Passive");
    }

    // The properties are made again only when one of them changed; a call
    // reads them as they are.
    void updateProperties() {
        const QString tipTitle = toolTip_.section(QLatin1Char('\n'), 0, 0);
        const BusToolTip tip{QString(), {}, tipTitle, toolTip_.section(QLatin1Char('\n'), 1)};
        item_.setProperties({
            {QStringLiteral("Category"), QStringLiteral("ApplicationStatus")},
            {QStringLiteral("Id"), QStringLiteral("pelmar")},
            {QStringLiteral("Title"), title_},
            {QStringLiteral("IconAccessibleDesc"),
             accessibleDesc_.isEmpty() ? title_ : accessibleDesc_},
            {QStringLiteral("Status"), status()},
            {QStringLiteral("WindowId"), 0},
            {QStringLiteral("IconName"), QString()},
            {QStringLiteral("IconPixmap"), QVariant::fromValue(images_)},
            {QStringLiteral("ToolTip"), QVariant::fromValue(tip)},
            {QStringLiteral("ItemIsMenu"), false},
            {QStringLiteral("Menu"), QVariant::fromValue(QDBusObjectPath(menuPath))},
        });
    }

    // A change of the icon or its tip goes out only once a watcher has taken
    // the item: no host knows of it before, and each signal wakes the bus's
    // thread, at every new chart. A host reads both when it finds the item,
    // and both signals follow the watcher's answer.
    void tellHosts(const QString& signal) {
        if (registered_) {
            item_.emitSignal(signal);
        }
    }

    // The watcher --------------------------------------------------------

    void watcherChanged(bool present) {
        const bool was = inTray();
        registered_ = false;
        hostRegistered_ = false;
        registrationRetryDue_ = false;
        hostRetryDue_ = false;
        registrationAnswered_ = false;
        hostAnswered_ = false;
        registration_.reset();
        hostQuestion_.reset();
        if (present) {
            askWatcher();
        }
        if (was) {
            runHook(hooks_.trayChanged);
        }
    }

    // A host coming or going is announced by the watcher; what it says then
    // is asked again rather than taken from the signal. The bus delivers
    // signals to slots only: a zero-time timer's start() is one, and it
    // gathers a burst of signals into one question.
    void followHosts() {
        hostChanged_.setSingleShot(true);
        hostChanged_.setInterval(0);
        QObject::connect(&hostChanged_, &QTimer::timeout, [this] { askForHost(); });
        for (const char* name :
             {"StatusNotifierHostRegistered", "StatusNotifierHostUnregistered"}) {
            connection_.connect(watcherService, watcherPath, watcherService,
                                QString::fromLatin1(name), &hostChanged_, SLOT(start()));
        }
    }

    void askWatcher() {
        registerWithWatcher();
        askForHost();
    }

    std::unique_ptr<QDBusPendingCallWatcher> ask(QDBusMessage call,
                                                 void (Bus::*answered)(QDBusPendingCallWatcher*),
                                                 int timeoutMs = callTimeoutMs) {
        auto pending =
            std::make_unique<QDBusPendingCallWatcher>(connection_.asyncCall(call, timeoutMs));
        QObject::connect(
            pending.get(), &QDBusPendingCallWatcher::finished,
            [this, answered](QDBusPendingCallWatcher* finished) { (this->*answered)(finished); });
        return pending;
    }

    void registerWithWatcher() {
        registrationRetryDue_ = false;
        QDBusMessage call =
            QDBusMessage::createMethodCall(watcherService, watcherPath, watcherService,
                                           QStringLiteral("RegisterStatusNotifierItem"));
        call << connection_.baseService();
        registration_ = ask(call, &Bus::registrationAnswered);
        runHook(hooks_.trayChanged);
    }

    // A question still unanswered is dropped for the new one: its answer may
    // be from before the change.
    void askForHost() {
        hostRetryDue_ = false;
        QDBusMessage call = QDBusMessage::createMethodCall(
            watcherService, watcherPath, propertiesInterface, QStringLiteral("Get"));
        call << watcherService << QStringLiteral("IsStatusNotifierHostRegistered");
        hostQuestion_ = ask(call, &Bus::hostAnswered);
    }

    void registrationAnswered(QDBusPendingCallWatcher* finished) {
        const QDBusError error = finished->error();
        finished->deleteLater();
        (void)registration_.release();
        registrationAnswered_ = true;
        registered_ = !error.isValid();
        if (registered_) {
            // What changed between the host's reading and this answer.
            tellHosts(QStringLiteral("NewIcon"));
            tellHosts(QStringLiteral("NewToolTip"));
        }
        // No answer in time: the watcher may be busy; the next tick asks again.
        registrationRetryDue_ = timedOut(error);
        runHook(hooks_.trayChanged);
    }

    void hostAnswered(QDBusPendingCallWatcher* finished) {
        const QDBusError error = finished->error();
        const QDBusMessage reply = finished->reply();
        finished->deleteLater();
        (void)hostQuestion_.release();
        hostAnswered_ = true;
        hostRegistered_ = saysHostRegistered(reply);
        hostRetryDue_ = timedOut(error);
        runHook(hooks_.trayChanged);
    }

    // Memory -------------------------------------------------------------

    // A burst of calls (a flood from some client of the bus) leaves its
    // replies' memory free but scattered over the heap, where the allocator
    // keeps it. Once the calls have stopped, it is given back, as soon as the
    // replies still waiting to be sent have gone: the bus answers a call of
    // ours only after it has read everything sent before it.
    void releaseMemoryAfterBurst() {
        const auto now = std::chrono::steady_clock::now();
        const std::uint64_t calls = item_.calls() + menu_.calls();
        if (calls != callsAtTick_) {
            callsAtTick_ = calls;
            lastCalls_ = now;
            return;
        }
        if (calls - callsAtRelease_ < burstCalls || now - lastCalls_ < quietTime ||
            repliesSent_ != nullptr) {
            return;
        }
        callsAsked_ = calls;
        repliesSent_ = ask(QDBusMessage::createMethodCall(busService, busPath, busService,
                                                          QStringLiteral("GetId")),
                           &Bus::burstSent, burstTimeoutMs);
    }

    // Without an answer the replies may still be waiting: the next quiet
    // tick asks again.
    void burstSent(QDBusPendingCallWatcher* finished) {
        const bool answered = !finished->isError();
        finished->deleteLater();
        (void)repliesSent_.release();
        if (answered) {
            callsAtRelease_ = callsAsked_;
            giveBackFreeMemory();
        }
    }

    QDBusConnection connection_;
    QString title_;
    Hooks hooks_;
    BusObject item_;
    BusMenu menu_;
    std::unique_ptr<QDBusServiceWatcher> watcher_;
    QTimer hostChanged_;
    std::unique_ptr<QDBusPendingCallWatcher> registration_;
    std::unique_ptr<QDBusPendingCallWatcher> hostQuestion_;
    bool registered_ = false;
    bool hostRegistered_ = false;
    bool registrationAnswered_ = false;
    bool hostAnswered_ = false;
    bool registrationRetryDue_ = false;
    bool hostRetryDue_ = false;
    bool active_ = false;
    QList<BusImage> images_;
    QString toolTip_;
    QString accessibleDesc_;
    std::uint64_t callsAtTick_ = 0;
    std::uint64_t callsAtRelease_ = 0;
    std::uint64_t callsAsked_ = 0;
    std::chrono::steady_clock::time_point lastCalls_;
    std::unique_ptr<QDBusPendingCallWatcher> repliesSent_;
};

NotifierItem::NotifierItem(const QString& title, Hooks hooks)
    : bus_(std::make_unique<Bus>(title, std::move(hooks))) {}

NotifierItem::~NotifierItem() = default;

bool NotifierItem::inTray() const {
    return bus_->inTray();
}

bool NotifierItem::deciding() const {
    return bus_->deciding();
}

void NotifierItem::setImage(const QImage& image) {
    bus_->setImage(image);
}

void NotifierItem::setToolTip(const QString& text) {
    bus_->setToolTip(text);
}

void NotifierItem::setAccessibleDesc(const QString& text) {
    bus_->setAccessibleDesc(text);
}

bool NotifierItem::menuOpen() const {
    return bus_->menuOpen();
}

void NotifierItem::setActive(bool active) {
    bus_->setActive(active);
}

void NotifierItem::menuChanged() {
    bus_->menuChanged();
}

void NotifierItem::tick() {
    bus_->tick();
}

} // namespace pelmar
