#include "audio/capturebuffering.h"

#include <QDebug>
#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <dlfcn.h>
#include <cstring>
#endif

#ifdef Q_OS_LINUX
namespace {

// The few GLib and GStreamer calls needed, looked up in the libraries the
// media service has loaded already: the studio neither links GStreamer nor
// loads it when the back end does not use it.
using GType = unsigned long;
struct GTypeQuery {
    GType type;
    const char *type_name;
    unsigned int class_size;
    unsigned int instance_size;
};
using TypeQueryFn = void (*)(GType, GTypeQuery *);
using RegisterFn = GType (*)(GType, const char *, unsigned int, void *, unsigned int, void *, int);
using ObjectNewFn = void *(*)(GType, const char *, ...);
using ObjectSetFn = void (*)(void *, const char *, ...);
using FreeFn = void (*)(void *);
using GetTypeFn = GType (*)();
using IsInitializedFn = int (*)();
using RegisterHookFn = void (*)(void *, const char *, void (*)());
using GetFactoryFn = void *(*)(void *);
using GetNameFn = char *(*)(void *);

// GstFileSinkBufferMode: unbuffered.
constexpr int kUnbuffered = 2;

struct Gst {
    ObjectSetFn objectSet = nullptr;
    FreeFn free = nullptr;
    GetFactoryFn getFactory = nullptr;
    GetNameFn getName = nullptr;
};

Gst &gst()
{
    static Gst g;
    return g;
}

// Called by GStreamer for every element made in the process.
void elementMade(void *, quint64, void *element)
{
    const Gst &g = gst();
    void *factory = element ? g.getFactory(element) : nullptr;
    char *name = factory ? g.getName(factory) : nullptr;
    if (!name)
        return;
    if (std::strcmp(name, "filesink") == 0)
        g.objectSet(element, "buffer-mode", kUnbuffered, static_cast<const char *>(nullptr));
    g.free(name);
}

template <typename F>
F symbol(void *library, const char *name)
{
    return library ? reinterpret_cast<F>(dlsym(library, name)) : nullptr;
}

bool install()
{
    // Only libraries already in the process: RTLD_NOLOAD.
    void *gstLib = dlopen("libgstreamer-1.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    void *gobjectLib = dlopen("libgobject-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    void *glibLib = dlopen("libglib-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
    const auto isInitialized = symbol<IsInitializedFn>(gstLib, "gst_is_initialized");
    const auto tracerType = symbol<GetTypeFn>(gstLib, "gst_tracer_get_type");
    const auto registerHook = symbol<RegisterHookFn>(gstLib, "gst_tracing_register_hook");
    const auto typeQuery = symbol<TypeQueryFn>(gobjectLib, "g_type_query");
    const auto registerType = symbol<RegisterFn>(gobjectLib, "g_type_register_static_simple");
    const auto objectNew = symbol<ObjectNewFn>(gobjectLib, "g_object_new");
    Gst &g = gst();
    g.objectSet = symbol<ObjectSetFn>(gobjectLib, "g_object_set");
    g.free = symbol<FreeFn>(glibLib, "g_free");
    g.getFactory = symbol<GetFactoryFn>(gstLib, "gst_element_get_factory");
    g.getName = symbol<GetNameFn>(gstLib, "gst_object_get_name");
    const bool found = isInitialized && tracerType && registerHook && typeQuery && registerType && objectNew
        && g.objectSet && g.free && g.getFactory && g.getName;
    if (!found || !isInitialized())
        return false;
    // A hook belongs to a tracer object; the tracer type is abstract, so a
    // bare subclass of it serves.
    GTypeQuery q{};
    typeQuery(tracerType(), &q);
    if (q.class_size == 0 || q.instance_size == 0)
        return false;
    const GType type = registerType(tracerType(), "QuelvoPromptFileSink", q.class_size, nullptr, q.instance_size,
                                    nullptr, 0);
    void *tracer = type ? objectNew(type, nullptr) : nullptr;
    if (!tracer)
        return false;
    // Kept for the life of the process, like GStreamer's own tracers.
    registerHook(tracer, "element-new", reinterpret_cast<void (*)()>(&elementMade));
    return true;
}

} // namespace
#endif

bool writeCaptureFilesPromptly()
{
#ifdef Q_OS_LINUX
    static bool installed = false;
    if (!installed)
        installed = install();
    return installed;
#else
    return false;
#endif
}
