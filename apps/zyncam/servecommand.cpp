/*
 * Checks the serve options, then runs an RTSP server in which each camera on the bus has its own
 * path. serve settles password, address and encoder before anything listens; Server::run then sets
 * up the server and stays in a GLib main loop until a signal stops it. A timer in that loop calls
 * refresh, which compares the bus with published_ and adds or removes paths. Media built for
 * clients are kept in medias_ so that the destructor can shut their pipelines and wait for the
 * cameras to close.
 */
#include "servecommand.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "cli.h"

#ifdef ZYN_HAVE_GSTREAMER
#include <gio/gio.h>
#include <glib-unix.h>
#include <gst/gst.h>
#include <gst/rtsp-server/rtsp-server.h>
#include <zyn/vistrel.h>

#include "gst/cameramodes.h"
#include "gst/zynvistrelsrc.h"
#endif

namespace {

constexpr int kUsageError = 2;
constexpr const char* kPasswordVariable = "ZYNCAM_SERVE_PASSWORD";

// The option parser writes straight into these fields, so the initial values are the defaults. An
// empty user means no authentication; an empty passwordFile means the environment variable is
// tried.
struct ServeOptions {
    std::string address = "127.0.0.1";
    unsigned port = 8554;
    bool raw = false;
    std::string user;
    std::string passwordFile;
};

// Loopback: 127.0.0.0/8, ::1 and "localhost".
bool isLoopback(const std::string& address) {
    return address == "localhost" || address == "::1" || address.rfind("127.", 0) == 0;
}

#ifdef ZYN_HAVE_GSTREAMER

gboolean registerStatic(GstPlugin* plugin) {
    return zyngst::registerElement(plugin);
}

// The pipeline a camera is published with: H.264 for any viewer, or RTP raw video (UYVY) at full
// quality for a near host. At most 30 frames a second, so that several cameras share the bus's
// bandwidth.
std::string launchLine(std::uint32_t serial, bool raw) {
    // The RTSP media factory finds the stream by the payloader's name, so pay0 must stay in both
    // pipelines.
    const std::string source = "zynvistrelsrc serial=" + std::to_string(serial) +
                               " lock-latest=true ! video/x-raw,framerate=(fraction)[0/1,30/1]";
    if (raw)
        return "( " + source + " ! videoconvert ! video/x-raw,format=UYVY ! rtpvrawpay name=pay0 pt=96 )";
    // Viewers can join a pipeline that is already running. key-int-max=30 puts key frames at most
    // 30 frames apart, one second at 30 frames a second and two at 15, and config-interval=-1
    // sends the decoder parameters with each of them, so a late viewer can start there.
    return "( " + source +
           " ! videoconvert ! video/x-raw,format=I420 ! x264enc tune=zerolatency speed-preset=ultrafast "
           "key-int-max=30 ! rtph264pay name=pay0 pt=96 config-interval=-1 )";
}

// Owns the main loop, the RTSP server and references to its media, all released in the destructor;
// a copy would release them twice. Meant for one cycle: construct, run, destroy.
class Server {
  public:
    explicit Server(const ServeOptions& options) : options_(options) {}
    Server(const Server&) = delete;
    Server& operator=(const Server&) = delete;
    ~Server() {
        if (server_) {
            // Every client goes, then every camera's pipeline, before the core's statics do.
            gst_rtsp_server_client_filter(server_, &Server::dropClient, nullptr);
            for (GstRTSPMedia* media : medias_) {
                gst_rtsp_media_unprepare(media);
                g_object_unref(media);
            }
            // Cameras may close a little later, through work pending on the main context, so that
            // is iterated for up to 3 seconds; an idle pass sleeps 10 ms instead of spinning.
            const gint64 until = g_get_monotonic_time() + 3 * G_USEC_PER_SEC;
            while (zyngst::openCameras() > 0 && g_get_monotonic_time() < until)
                if (!g_main_context_iteration(nullptr, FALSE)) g_usleep(10000);
            if (source_) g_source_remove(source_);
            gst_object_unref(server_);
        }
        if (mounts_) g_object_unref(mounts_);
        if (loop_) g_main_loop_unref(loop_);
    }

    // Address, port and authentication are set before the attach, so no client can connect under
    // other settings. Gives 1 when the attach fails and leaves the cleanup to the destructor.
    int run(const std::string& password) {
        loop_ = g_main_loop_new(nullptr, FALSE);
        server_ = gst_rtsp_server_new();
        gst_rtsp_server_set_address(server_, options_.address.c_str());
        gst_rtsp_server_set_service(server_, std::to_string(options_.port).c_str());
        mounts_ = gst_rtsp_server_get_mount_points(server_);
        if (!options_.user.empty()) {
            // Digest: the password never crosses the network in the clear.
            GstRTSPAuth* auth = gst_rtsp_auth_new();
            // The token's role is what refresh grants permissions to; the string "viewer" must be
            // the same in both places.
            GstRTSPToken* token = gst_rtsp_token_new(GST_RTSP_TOKEN_MEDIA_FACTORY_ROLE, G_TYPE_STRING, "viewer", nullptr);
            gst_rtsp_auth_add_digest(auth, options_.user.c_str(), password.c_str(), token);
            gst_rtsp_token_unref(token);
            gst_rtsp_auth_set_supported_methods(auth, GST_RTSP_AUTH_DIGEST);
            gst_rtsp_server_set_auth(server_, auth);
            g_object_unref(auth);
        }
        // A null context is the default one, which loop_ runs too.
        source_ = gst_rtsp_server_attach(server_, nullptr);
        if (source_ == 0) {
            std::fprintf(stderr, "zyncam: serve: cannot listen on %s port %u (in use, or not an address of this host)\n",
                         options_.address.c_str(), options_.port);
            return 1;
        }
        // With port 0 the real port is known only after the attach.
        const int port = gst_rtsp_server_get_bound_port(server_);
        std::printf("listening on rtsp://%s:%d/SERIAL%s\n", options_.address.c_str(), port,
                    options_.user.empty() ? "" : " (digest authentication)");
        // Output to a pipe is buffered in blocks; the flush lets a program that started this one
        // read the port at once.
        std::fflush(stdout);
        // Publishes the cameras now present without waiting for the first tick.
        refresh();
        const guint ticker = g_timeout_add(1000, &Server::onTick, this);
        const guint sigint = g_unix_signal_add(SIGINT, &Server::onStop, loop_);
        const guint sigterm = g_unix_signal_add(SIGTERM, &Server::onStop, loop_);
        g_main_loop_run(loop_);
        // The callbacks return G_SOURCE_CONTINUE, so all three sources still exist here and can be
        // removed by id.
        g_source_remove(ticker);
        g_source_remove(sigint);
        g_source_remove(sigterm);
        std::printf("stopped\n");
        std::fflush(stdout);
        return 0;
    }

  private:
    static GstRTSPFilterResult dropClient(GstRTSPServer*, GstRTSPClient*, gpointer) { return GST_RTSP_FILTER_REMOVE; }
    static gboolean onStop(gpointer loop) {
        g_main_loop_quit(static_cast<GMainLoop*>(loop));
        return G_SOURCE_CONTINUE;
    }
    static void onMedia(GstRTSPMediaFactory*, GstRTSPMedia* media, gpointer self) {
        auto& medias = static_cast<Server*>(self)->medias_;
        // Those already done with go, so a long run keeps only the live ones.
        std::erase_if(medias, [](GstRTSPMedia* m) {
            if (gst_rtsp_media_get_status(m) != GST_RTSP_MEDIA_STATUS_UNPREPARED) return false;
            g_object_unref(m);
            return true;
        });
        // Added after the pruning: a media being configured is itself still unprepared and would
        // be dropped at once. The extra reference keeps it valid until it is pruned or the server
        // is destroyed.
        medias.push_back(GST_RTSP_MEDIA(g_object_ref(media)));
    }
    static gboolean onTick(gpointer self) {
        static_cast<Server*>(self)->refresh();
        return G_SOURCE_CONTINUE;
    }

    // Cameras that arrived are published; those that left are taken off.
    void refresh() {
        std::map<std::uint32_t, bool> present;
        for (const CameraInfo& camera : zyngst::busCameras()) present[camera.serialNumber] = true;
        for (auto it = published_.begin(); it != published_.end();) {
            if (present.count(*it)) {
                ++it;
                continue;
            }
            gst_rtsp_mount_points_remove_factory(mounts_, ("/" + std::to_string(*it)).c_str());
            std::printf("camera %u left: rtsp://%s:%d/%u withdrawn\n", *it, options_.address.c_str(),
                        gst_rtsp_server_get_bound_port(server_), *it);
            std::fflush(stdout);
            // erase returns the next element, so the loop steps forward itself only for cameras
            // that stay.
            it = published_.erase(it);
        }
        for (const auto& [serial, here] : present) {
            // A published camera keeps its factory, and with it the pipeline its viewers share.
            if (published_.count(serial)) continue;
            GstRTSPMediaFactory* factory = gst_rtsp_media_factory_new();
            // The factory only stores the line; the pipeline is built when a client asks for the
            // path, so publishing alone does not start a stream.
            gst_rtsp_media_factory_set_launch(factory, launchLine(serial, options_.raw).c_str());
            // One pipeline a camera, whoever watches: a camera streams to one receiver on the bus.
            gst_rtsp_media_factory_set_shared(factory, TRUE);
            g_signal_connect(factory, "media-configure", G_CALLBACK(&Server::onMedia), this);
            // With authentication on, a client needs both permissions: access to see the path,
            // construct to have the media built.
            if (!options_.user.empty())
                gst_rtsp_media_factory_add_role(factory, "viewer", GST_RTSP_PERM_MEDIA_FACTORY_ACCESS, G_TYPE_BOOLEAN,
                                                TRUE, GST_RTSP_PERM_MEDIA_FACTORY_CONSTRUCT, G_TYPE_BOOLEAN, TRUE,
                                                nullptr);
            // The mount points take over the factory's reference, so it is not released here.
            gst_rtsp_mount_points_add_factory(mounts_, ("/" + std::to_string(serial)).c_str(), factory);
            std::printf("camera %u: rtsp://%s:%d/%u (%s)\n", serial, options_.address.c_str(),
                        gst_rtsp_server_get_bound_port(server_), serial, options_.raw ? "raw UYVY" : "H.264");
            std::fflush(stdout);
            published_.insert(serial);
        }
    }

    ServeOptions options_;
    GMainLoop* loop_ = nullptr;
    GstRTSPServer* server_ = nullptr;
    GstRTSPMountPoints* mounts_ = nullptr;
    guint source_ = 0;
    std::set<std::uint32_t> published_;
    std::vector<GstRTSPMedia*> medias_;  // owned references: unprepared when the server stops
};

int serve(const ServeOptions& options) {
    std::string password;
    // A given file wins over the environment variable. Only its first line counts: an empty file
    // fails here, and a blank first line ends as a missing password when --user is given.
    if (!options.passwordFile.empty()) {
        std::ifstream in(options.passwordFile);
        if (!in || !std::getline(in, password)) {
            std::fprintf(stderr, "zyncam: serve: the password file %s cannot be read\n", options.passwordFile.c_str());
            return 1;
        }
    } else if (const char* p = std::getenv(kPasswordVariable)) {
        password = p;
    }
    if (!options.user.empty() && password.empty()) {
        std::fprintf(stderr, "zyncam: serve: --user %s needs a password: --password-file FILE or %s\n",
                     options.user.c_str(), kPasswordVariable);
        return kUsageError;
    }
    if (!isLoopback(options.address) && options.user.empty()) {
        std::fprintf(stderr,
                     "zyncam: serve: --address %s is reachable from other hosts: give --user and a password "
                     "(--password-file FILE or %s)\n",
                     options.address.c_str(), kPasswordVariable);
        return kUsageError;
    }
    gst_init(nullptr, nullptr);
    gst_plugin_register_static(GST_VERSION_MAJOR, GST_VERSION_MINOR, "zyncamserve", "zyncam serve's camera source",
                               registerStatic, "1.0", "Proprietary", "zynvistrel", "zynvistrel", "zynvistrel");
    // Looked up now so that a missing plugin is reported at start, not when the first viewer
    // connects. The find returns a reference, which is released at once.
    const char* encoder = options.raw ? "rtpvrawpay" : "x264enc";
    if (GstElementFactory* f = gst_element_factory_find(encoder))
        gst_object_unref(f);
    else {
        std::fprintf(stderr, "zyncam: serve: the GStreamer element %s is not installed (%s)\n", encoder,
                     options.raw ? "gstreamer1.0-plugins-good" : "gstreamer1.0-plugins-ugly");
        return 1;
    }
    Server server(options);
    return server.run(password);
}

#else

// Same signature as the GStreamer one, so addServeCommand is the same in both builds.
int serve(const ServeOptions&) {
    std::fprintf(stderr, "zyncam: serve: this zyncam was built without GStreamer\n");
    return 1;
}

#endif

}  // namespace

void addServeCommand(CLI::App& app) {
    auto options = std::make_shared<ServeOptions>();
    CLI::App* command = app.add_subcommand(
        "serve", "Publishes every camera of the bus over RTSP at rtsp://HOST:PORT/SERIAL until Ctrl+C.\n"
                 "H.264 (x264, zero latency) by default, RTP raw video (UYVY) with --raw. Cameras that arrive\n"
                 "or leave are published or withdrawn within a second. Only this host can connect unless\n"
                 "--address says otherwise; another address needs --user and a password (digest\n"
                 "authentication), from --password-file or ZYNCAM_SERVE_PASSWORD, never the command line.");
    command->add_option("--address", options->address, "the address to listen on (127.0.0.1)");
    command->add_option("--port", options->port, "the TCP port (8554; 0: any free one, printed)")
        ->check(CLI::Range(0u, 65535u));
    command->add_flag("--raw", options->raw, "send RTP raw video instead of H.264");
    command->add_option("--user", options->user, "the user a client must name");
    command->add_option("--password-file", options->passwordFile, "a file whose first line is the password");
    command->footer("Examples:\n  zyncam serve\n  zyncam serve --port 0 --raw\n"
                    "  ZYNCAM_SERVE_PASSWORD=... zyncam serve --address 0.0.0.0 --user rig\n"
                    "  ffplay rtsp://127.0.0.1:8554/7100001");
    cli::onRun(*command, [options] { return serve(*options); });
}
