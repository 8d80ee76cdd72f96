#include "xaudio2/XAudio2.h"

#define AL_ALEXT_PROTOTYPES
#include <AL/al.h>
#include <AL/alc.h>
#include <AL/alext.h>

#include <algorithm>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "win32/Com.h"
#include "win32/Kernel.h"

const CLSID CLSID_XAudio2 = {
    0x5a508685, 0xa254, 0x4fba, {0x9b, 0x82, 0x9a, 0x24, 0xb0, 0x03, 0x06, 0xaf}};
const IID IID_IXAudio2 = __uuidof(IXAudio2);

namespace {

// OpenAL keeps one current context per thread (ALC_EXT_thread_local_context); every
// call of the layer runs under this lock with its voice's context made current, so
// voices of several engines can be driven from any thread.
std::mutex& AlMutex() {
    static std::mutex mutex;
    return mutex;
}

class ContextScope {
public:
    explicit ContextScope(ALCcontext* context) : m_lock(AlMutex()) { alcSetThreadContext(context); }
    ~ContextScope() { alcSetThreadContext(nullptr); }
    ContextScope(const ContextScope&) = delete;
    ContextScope& operator=(const ContextScope&) = delete;

private:
    std::unique_lock<std::mutex> m_lock;
};

// The output devices by their OpenAL names, the system's default first, as XAudio2
// lists the global default device at index 0. Called with the lock held.
std::vector<std::string> ListOutputDevices() {
    const bool all = alcIsExtensionPresent(nullptr, "ALC_ENUMERATE_ALL_EXT") == ALC_TRUE;
    const ALCchar* list =
        alcGetString(nullptr, all ? ALC_ALL_DEVICES_SPECIFIER : ALC_DEVICE_SPECIFIER);
    std::vector<std::string> names;
    for (const ALCchar* p = list; p && *p; p += std::char_traits<char>::length(p) + 1) {
        names.emplace_back(p);
    }
    const ALCchar* fallback = alcGetString(
        nullptr, all ? ALC_DEFAULT_ALL_DEVICES_SPECIFIER : ALC_DEFAULT_DEVICE_SPECIFIER);
    if (fallback && *fallback) {
        auto it = std::find(names.begin(), names.end(), std::string(fallback));
        if (it != names.end()) std::rotate(names.begin(), it, it + 1);
    }
    return names;
}

void CopyName(WCHAR (&out)[256], const std::string& name) {
    int length = MultiByteToWideChar(CP_UTF8, 0, name.c_str(), -1, out, 256);
    if (length == 0) out[0] = L'\0';
    out[255] = L'\0';
}

class Engine;

class MasteringVoice final : public IXAudio2MasteringVoice {
public:
    MasteringVoice(Engine* engine, ALCdevice* device, ALCcontext* context, UINT32 channels)
        : m_engine(engine), m_device(device), m_context(context), m_channels(channels) {}

    HRESULT SetChannelVolumes(UINT32 channels, const float* volumes, UINT32) override;
    void DestroyVoice() override;

    // Closes the device; called by the engine with no source voice left.
    void Close() {
        {
            std::lock_guard lock(AlMutex());
            alcDestroyContext(m_context);
            alcCloseDevice(m_device);
        }
        delete this;
    }

    ALCcontext* Context() const { return m_context; }

private:
    Engine* m_engine;
    ALCdevice* m_device;
    ALCcontext* m_context;
    UINT32 m_channels;
};

class SourceVoice final : public IXAudio2SourceVoice {
public:
    SourceVoice(Engine* engine, ALCcontext* context, ALuint source, ALenum format,
                const WAVEFORMATEX& waveFormat)
        : m_engine(engine),
          m_context(context),
          m_source(source),
          m_format(format),
          m_waveFormat(waveFormat) {}

    HRESULT SetChannelVolumes(UINT32 channels, const float* volumes, UINT32) override;
    void DestroyVoice() override;

    HRESULT Start(UINT32 flags, UINT32) override;
    HRESULT Stop(UINT32 flags, UINT32) override;
    HRESULT SubmitSourceBuffer(const XAUDIO2_BUFFER* buffer, const XAUDIO2_BUFFER_WMA*) override;
    HRESULT FlushSourceBuffers() override;
    void GetState(XAUDIO2_VOICE_STATE* state) override;

    // Deletes the source and its buffers; the engine's release calls it directly.
    void Close();

private:
    struct Queued {
        ALuint buffer;
        UINT32 samples;
        void* context;
    };
    // Takes the buffers OpenAL has finished back from the source. Lock held.
    void Reclaim();
    ALenum SourceState() const {
        ALint state = AL_INITIAL;
        alGetSourcei(m_source, AL_SOURCE_STATE, &state);
        return state;
    }

    Engine* m_engine;
    ALCcontext* m_context;
    ALuint m_source;
    ALenum m_format;
    WAVEFORMATEX m_waveFormat;
    std::deque<Queued> m_queue;
    std::vector<ALuint> m_freeBuffers;
    UINT64 m_samplesDone = 0;
    bool m_started = false;
};

class Engine final : public ComObject<IXAudio2> {
public:
    HRESULT GetDeviceCount(UINT32* count) override {
        if (!count) return E_POINTER;
        if (!m_initialized) return XAUDIO2_E_INVALID_CALL;
        std::lock_guard lock(AlMutex());
        m_devices = ListOutputDevices();
        *count = static_cast<UINT32>(m_devices.size());
        return S_OK;
    }

    HRESULT GetDeviceDetails(UINT32 index, XAUDIO2_DEVICE_DETAILS* details) override {
        if (!details) return E_POINTER;
        if (!m_initialized) return XAUDIO2_E_INVALID_CALL;
        std::lock_guard lock(AlMutex());
        if (m_devices.empty()) m_devices = ListOutputDevices();
        if (index >= m_devices.size()) return E_INVALIDARG;
        // OpenAL names a device by one string, which serves as both id and name.
        CopyName(details->DeviceID, m_devices[index]);
        CopyName(details->DisplayName, m_devices[index]);
        details->Role = index == 0 ? GlobalDefaultDevice : NotDefaultDevice;
        return S_OK;
    }

    HRESULT Initialize(UINT32 flags, XAUDIO2_PROCESSOR) override {
        constexpr UINT32 kDebugEngine = 0x1;
        if (flags & ~kDebugEngine) return E_INVALIDARG;
        if (m_initialized) return XAUDIO2_E_INVALID_CALL;
        m_initialized = true;
        return S_OK;
    }

    HRESULT CreateSourceVoice(IXAudio2SourceVoice** voice, const WAVEFORMATEX* format, UINT32 flags,
                              float, IXAudio2VoiceCallback* callback,
                              const XAUDIO2_VOICE_SENDS* sendList,
                              const XAUDIO2_EFFECT_CHAIN* effectChain) override {
        if (!voice || !format) return E_POINTER;
        *voice = nullptr;
        if (!m_initialized || !m_master) return XAUDIO2_E_INVALID_CALL;
        // Voice flags, callbacks, sends and effects are not available here.
        if (flags != 0 || callback || sendList || effectChain) return E_NOTIMPL;
        ALenum alFormat = AL_NONE;
        if (format->wFormatTag == WAVE_FORMAT_PCM) {
            if (format->nChannels == 1 && format->wBitsPerSample == 8) alFormat = AL_FORMAT_MONO8;
            if (format->nChannels == 1 && format->wBitsPerSample == 16) alFormat = AL_FORMAT_MONO16;
            if (format->nChannels == 2 && format->wBitsPerSample == 8) alFormat = AL_FORMAT_STEREO8;
            if (format->nChannels == 2 && format->wBitsPerSample == 16)
                alFormat = AL_FORMAT_STEREO16;
        }
        if (alFormat == AL_NONE ||
            format->nBlockAlign != format->nChannels * format->wBitsPerSample / 8 ||
            format->nSamplesPerSec < XAUDIO2_MIN_SAMPLE_RATE ||
            format->nSamplesPerSec > XAUDIO2_MAX_SAMPLE_RATE) {
            return E_INVALIDARG;
        }
        ContextScope scope(m_master->Context());
        alGetError();
        ALuint source = 0;
        alGenSources(1, &source);
        if (alGetError() != AL_NO_ERROR) return E_OUTOFMEMORY;
        // A plain stream: no distance model, no positioning, channels straight to
        // the output as XAudio2's default matrix sends them.
        alSourcei(source, AL_SOURCE_RELATIVE, AL_TRUE);
        alSource3f(source, AL_POSITION, 0.0f, 0.0f, 0.0f);
        alSourcef(source, AL_ROLLOFF_FACTOR, 0.0f);
        alSourcef(source, AL_MAX_GAIN, XAUDIO2_MAX_VOLUME_LEVEL);
        if (alIsExtensionPresent("AL_SOFT_direct_channels")) {
            alSourcei(source, AL_DIRECT_CHANNELS_SOFT, AL_TRUE);
        }
        auto* created = new SourceVoice(this, m_master->Context(), source, alFormat, *format);
        m_sources.push_back(created);
        *voice = created;
        return S_OK;
    }

    HRESULT CreateMasteringVoice(IXAudio2MasteringVoice** voice, UINT32 inputChannels,
                                 UINT32 inputSampleRate, UINT32 flags, UINT32 deviceIndex,
                                 const XAUDIO2_EFFECT_CHAIN* effectChain) override {
        if (!voice) return E_POINTER;
        *voice = nullptr;
        if (!m_initialized || m_master) return XAUDIO2_E_INVALID_CALL;
        if (flags != 0 || effectChain) return E_NOTIMPL;
        if (inputSampleRate != 0 && (inputSampleRate < XAUDIO2_MIN_SAMPLE_RATE ||
                                     inputSampleRate > XAUDIO2_MAX_SAMPLE_RATE)) {
            return E_INVALIDARG;
        }
        std::lock_guard lock(AlMutex());
        if (m_devices.empty()) m_devices = ListOutputDevices();
        // Without any output device there is nothing to master: the call is invalid.
        if (m_devices.empty()) return XAUDIO2_E_INVALID_CALL;
        if (deviceIndex >= m_devices.size()) return E_INVALIDARG;
        ALCdevice* device = alcOpenDevice(m_devices[deviceIndex].c_str());
        if (!device) return XAUDIO2_E_INVALID_CALL;
        const ALCint attributes[] = {ALC_FREQUENCY, static_cast<ALCint>(inputSampleRate), 0};
        ALCcontext* context = alcCreateContext(device, inputSampleRate ? attributes : nullptr);
        if (!context) {
            alcCloseDevice(device);
            return XAUDIO2_E_INVALID_CALL;
        }
        m_master = new MasteringVoice(this, device, context, inputChannels ? inputChannels : 2);
        *voice = m_master;
        return S_OK;
    }

    // These three are called with the lock held.
    void ForgetSource(SourceVoice* voice) {
        m_sources.erase(std::remove(m_sources.begin(), m_sources.end(), voice), m_sources.end());
    }
    bool HasSources() const { return !m_sources.empty(); }
    void ForgetMaster() { m_master = nullptr; }

protected:
    // Releasing the engine destroys the voices that are left, sources first.
    ~Engine() override {
        for (SourceVoice* voice : std::vector<SourceVoice*>(m_sources)) voice->Close();
        if (m_master) m_master->Close();
    }

private:
    bool m_initialized = false;
    std::vector<std::string> m_devices;
    MasteringVoice* m_master = nullptr;
    std::vector<SourceVoice*> m_sources;
};

HRESULT MasteringVoice::SetChannelVolumes(UINT32 channels, const float* volumes, UINT32) {
    if (!volumes) return E_POINTER;
    if (channels != m_channels) return E_INVALIDARG;
    // The output mix has one gain; a balance between its channels cannot be set.
    if (std::any_of(volumes, volumes + channels, [&](float v) { return v != volumes[0]; }))
        return E_NOTIMPL;
    if (volumes[0] > XAUDIO2_MAX_VOLUME_LEVEL) return E_INVALIDARG;
    // Phase inversion (a negative volume) is not available either.
    if (volumes[0] < 0.0f) return E_NOTIMPL;
    ContextScope scope(m_context);
    alListenerf(AL_GAIN, volumes[0]);
    return S_OK;
}

void MasteringVoice::DestroyVoice() {
    {
        // Source voices come and go on other threads under the same lock.
        std::lock_guard lock(AlMutex());
        // A mastering voice that still has source voices feeding it stays alive.
        if (m_engine->HasSources()) return;
        m_engine->ForgetMaster();
    }
    Close();
}

HRESULT SourceVoice::SetChannelVolumes(UINT32 channels, const float* volumes, UINT32) {
    if (!volumes) return E_POINTER;
    if (channels != m_waveFormat.nChannels) return E_INVALIDARG;
    // An OpenAL source has one gain for all of its channels.
    if (std::any_of(volumes, volumes + channels, [&](float v) { return v != volumes[0]; }))
        return E_NOTIMPL;
    if (volumes[0] > XAUDIO2_MAX_VOLUME_LEVEL) return E_INVALIDARG;
    // Phase inversion (a negative volume) is not available either.
    if (volumes[0] < 0.0f) return E_NOTIMPL;
    ContextScope scope(m_context);
    alSourcef(m_source, AL_GAIN, volumes[0]);
    return S_OK;
}

void SourceVoice::Reclaim() {
    ALint processed = 0;
    alGetSourcei(m_source, AL_BUFFERS_PROCESSED, &processed);
    for (ALint i = 0; i < processed && !m_queue.empty(); ++i) {
        ALuint buffer = 0;
        alSourceUnqueueBuffers(m_source, 1, &buffer);
        m_samplesDone += m_queue.front().samples;
        m_freeBuffers.push_back(m_queue.front().buffer);
        m_queue.pop_front();
    }
    // OpenAL counts every buffer of a stopped source as processed, including those
    // queued after it ran dry: back in the initial state they wait to be played.
    if (m_queue.empty() && SourceState() == AL_STOPPED) alSourceRewind(m_source);
}

HRESULT SourceVoice::Start(UINT32 flags, UINT32) {
    if (flags != 0) return E_INVALIDARG;
    ContextScope scope(m_context);
    m_started = true;
    Reclaim();
    if (!m_queue.empty() && SourceState() != AL_PLAYING) alSourcePlay(m_source);
    return S_OK;
}

HRESULT SourceVoice::Stop(UINT32 flags, UINT32) {
    if (flags != 0) return E_INVALIDARG;
    ContextScope scope(m_context);
    m_started = false;
    if (SourceState() == AL_PLAYING) alSourcePause(m_source);
    return S_OK;
}

HRESULT SourceVoice::SubmitSourceBuffer(const XAUDIO2_BUFFER* buffer, const XAUDIO2_BUFFER_WMA*) {
    if (!buffer || !buffer->pAudioData) return E_POINTER;
    const UINT32 block = m_waveFormat.nBlockAlign;
    if (buffer->AudioBytes == 0 || buffer->AudioBytes % block != 0) return XAUDIO2_E_INVALID_CALL;
    // Looping is not available here.
    if (buffer->LoopCount != 0 || buffer->LoopBegin != 0 || buffer->LoopLength != 0)
        return E_NOTIMPL;
    const UINT32 total = buffer->AudioBytes / block;
    const UINT32 begin = buffer->PlayBegin;
    const UINT32 length = buffer->PlayLength ? buffer->PlayLength : total - std::min(begin, total);
    if (begin >= total || length == 0 || begin + length > total) return XAUDIO2_E_INVALID_CALL;

    ContextScope scope(m_context);
    Reclaim();
    if (m_queue.size() >= XAUDIO2_MAX_QUEUED_BUFFERS) return XAUDIO2_E_INVALID_CALL;
    alGetError();
    ALuint id = 0;
    if (!m_freeBuffers.empty()) {
        id = m_freeBuffers.back();
        m_freeBuffers.pop_back();
    } else {
        alGenBuffers(1, &id);
        if (alGetError() != AL_NO_ERROR) return E_OUTOFMEMORY;
    }
    // OpenAL copies the samples, so the caller's memory is free once this returns.
    alBufferData(id, m_format, buffer->pAudioData + static_cast<size_t>(begin) * block,
                 static_cast<ALsizei>(length * block),
                 static_cast<ALsizei>(m_waveFormat.nSamplesPerSec));
    alSourceQueueBuffers(m_source, 1, &id);
    if (alGetError() != AL_NO_ERROR) {
        m_freeBuffers.push_back(id);
        return E_OUTOFMEMORY;
    }
    m_queue.push_back({id, length, buffer->pContext});
    // A started voice that had run dry plays again as soon as it has data.
    if (m_started && SourceState() != AL_PLAYING) alSourcePlay(m_source);
    return S_OK;
}

HRESULT SourceVoice::FlushSourceBuffers() {
    ContextScope scope(m_context);
    Reclaim();
    if (m_queue.empty()) return S_OK;
    ALint offset = 0;
    alGetSourcei(m_source, AL_SAMPLE_OFFSET, &offset);
    // The buffer being played (a started voice, or one paused inside it) stays.
    const bool keepHead = m_started || offset > 0;
    // Rewound rather than stopped, so that what is queued next counts as unplayed.
    alSourceRewind(m_source);
    alSourcei(m_source, AL_BUFFER, 0);
    Queued head = m_queue.front();
    for (size_t i = keepHead ? 1 : 0; i < m_queue.size(); ++i) {
        m_freeBuffers.push_back(m_queue[i].buffer);
    }
    m_queue.clear();
    if (keepHead) {
        alSourceQueueBuffers(m_source, 1, &head.buffer);
        alSourcei(m_source, AL_SAMPLE_OFFSET, offset);
        m_queue.push_back(head);
        if (m_started) alSourcePlay(m_source);
    }
    return S_OK;
}

void SourceVoice::GetState(XAUDIO2_VOICE_STATE* state) {
    if (!state) return;
    ContextScope scope(m_context);
    Reclaim();
    ALint offset = 0;
    if (!m_queue.empty()) alGetSourcei(m_source, AL_SAMPLE_OFFSET, &offset);
    state->pCurrentBufferContext = m_queue.empty() ? nullptr : m_queue.front().context;
    state->BuffersQueued = static_cast<UINT32>(m_queue.size());
    state->SamplesPlayed = m_samplesDone + static_cast<UINT64>(offset);
}

void SourceVoice::Close() {
    {
        ContextScope scope(m_context);
        alSourceStop(m_source);
        alSourcei(m_source, AL_BUFFER, 0);
        alDeleteSources(1, &m_source);
        for (const Queued& queued : m_queue) m_freeBuffers.push_back(queued.buffer);
        if (!m_freeBuffers.empty()) {
            alDeleteBuffers(static_cast<ALsizei>(m_freeBuffers.size()), m_freeBuffers.data());
        }
        m_engine->ForgetSource(this);
    }
    delete this;
}

void SourceVoice::DestroyVoice() { Close(); }

HRESULT CreateEngine(REFIID riid, void** object) {
    auto* engine = new Engine();
    HRESULT hr = engine->QueryInterface(riid, object);
    engine->Release();
    return hr;
}

const bool g_registered = RegisterComClass(CLSID_XAudio2, CreateEngine);

}  // namespace
