// D3DCompile and D3DCompileFromFile: HLSL through glslang (HLSL front end, Vulkan
// rules) to SPIR-V, then through SPIRV-Cross to GLSL 4.50 for separable GL
// programs. Register numbers become GL bindings (see Bytecode.h); the stage
// interface between vertex and pixel programs is matched by semantic, as Direct3D
// matches it, through one process-wide table of semantic locations.

#include <glslang/Public/ResourceLimits.h>
#include <glslang/Public/ShaderLang.h>
#include <glslang/SPIRV/GlslangToSpv.h>
#include <spirv_cross/spirv_cross_c.h>

#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "d3d11/Blob.h"
#include "d3d11/Bytecode.h"
#include "d3d11/D3DCompiler.h"
#include "win32/Kernel.h"

namespace d3d11 {
namespace {

std::mutex g_compileMutex;  // glslang's process state is not meant for concurrent use

// With a null out-pointer the data is dropped and the call still reports success. The blob owns
// its own copy of the bytes.
HRESULT MakeBlob(const void* data, std::size_t size, ID3DBlob** blob) {
    if (!blob) return S_OK;
    auto bytes = static_cast<const BYTE*>(data);
    *blob = new CBlob(std::vector<BYTE>(bytes, bytes + size));
    return S_OK;
}

HRESULT Fail(HRESULT hr, const std::string& message, ID3DBlob** errors) {
    // The size includes the terminating NUL, so the error blob reads as a C string. An empty
    // message leaves *errors null.
    if (errors && !message.empty()) MakeBlob(message.c_str(), message.size() + 1, errors);
    return hr;
}

// The location of a vertex-output / pixel-input semantic, the same in every program.
std::uint32_t VaryingLocation(const std::string& semantic) {
    // The table lives for the whole process. A vertex output and a pixel input with the same
    // semantic get the same location whichever is compiled first.
    static std::mutex mutex;
    static std::map<std::string, std::uint32_t> locations;
    std::string name;
    std::uint32_t index = 0;
    SplitSemantic(semantic, name, index);
    std::lock_guard lock(mutex);
    // The key is the name followed by the index. Locations go out in first-seen order: "TEXCOORD"
    // index 1 first gives key TEXCOORD1 and location 0, then COLOR0 gets 1, and TEXCOORD1 asked
    // again gets 0.
    auto key = name + std::to_string(index);
    auto it = locations.find(key);
    if (it != locations.end()) return it->second;
    auto location = static_cast<std::uint32_t>(locations.size());
    locations.emplace(key, location);
    return location;
}

std::string FolderOf(const std::string& path) {
    auto slash = path.find_last_of('/');
    // Only '/' counts as a separator; the slash is kept. Example: "fx/blur.hlsl" gives "fx/", and
    // a bare name gives "", which leaves included names as they stand.
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// False and the last error when the file is no regular file or cannot be read.
bool ReadFile(const std::string& path, std::string& text) {
    std::vector<BYTE> bytes;
    if (!ReadRegularFile(path, bytes)) return false;
    text.assign(bytes.begin(), bytes.end());
    return true;
}

// #include through an ID3DInclude, or relative to the including file for
// D3D_COMPILE_STANDARD_FILE_INCLUDE.
class IncludeBridge : public glslang::TShader::Includer {
public:
    IncludeBridge(ID3DInclude* include, std::string folder)
        : m_include(include), m_folder(std::move(folder)) {}

    IncludeResult* includeLocal(const char* headerName, const char*, size_t) override {
        return Open(D3D_INCLUDE_LOCAL, headerName);
    }
    IncludeResult* includeSystem(const char* headerName, const char*, size_t) override {
        return Open(D3D_INCLUDE_SYSTEM, headerName);
    }
    void releaseInclude(IncludeResult* result) override {
        // userData was set to the ID3DInclude when that interface opened the data, so the
        // interface closes it. Otherwise the data is the array that Open allocated for a file read
        // here.
        if (!result) return;
        if (result->userData) {
            m_include->Close(result->headerData);
        } else {
            delete[] result->headerData;
        }
        delete result;
    }

private:
    IncludeResult* Open(D3D_INCLUDE_TYPE type, const char* name) {
        // With no include handler, every #include fails to resolve.
        if (!m_include) return nullptr;
        // The standard-include value is a marker, not an object, so it is compared and never
        // called.
        if (m_include == D3D_COMPILE_STANDARD_FILE_INCLUDE) {
            std::string text;
            // A name that starts with '/' is used as an absolute path. Any other name is taken
            // relative to the folder of the top-level source, not of a nested include.
            std::string path = name[0] == '/' ? name : m_folder + name;
            if (!ReadFile(path, text)) return nullptr;
            // The copy has no terminator; IncludeResult carries the length.
            auto copy = new char[text.size()];
            std::memcpy(copy, text.data(), text.size());
            return new IncludeResult(path, copy, text.size(), nullptr);
        }
        LPCVOID data = nullptr;
        UINT bytes = 0;
        // Both local and system includes go to the interface with their own type, and no parent
        // data is passed.
        if (FAILED(m_include->Open(type, name, nullptr, &data, &bytes))) return nullptr;
        return new IncludeResult(name, static_cast<const char*>(data), bytes, m_include);
    }

    ID3DInclude* m_include;
    std::string m_folder;
};

struct Target {
    EShLanguage language;
    ShaderStage stage;
};

bool ParseTarget(const char* target, Target& out) {
    if (!target) return false;
    std::string t = target;
    // Only vs_ and ps_ profiles of 4_0, 4_1 and 5_0 are accepted. Example: "ps_5_0" selects the
    // fragment language and the Pixel stage, while "cs_5_0" or "vs_3_0" fails.
    static const char* kVersions[] = {"4_0", "4_1", "5_0"};
    for (const char* version : kVersions) {
        if (t == std::string("vs_") + version) {
            out = {EShLangVertex, ShaderStage::Vertex};
            return true;
        }
        if (t == std::string("ps_") + version) {
            out = {EShLangFragment, ShaderStage::Pixel};
            return true;
        }
    }
    return false;
}

// SPIR-V to GLSL with the bindings and locations this layer uses.
bool TranslateToGlsl(const std::vector<unsigned>& spirv, ShaderStage stage,
                     ShaderBytecode& bytecode, std::string& error) {
    spvc_context context = nullptr;
    if (spvc_context_create(&context) != SPVC_SUCCESS) return false;
    // Destroying the context frees everything made from it, including the parsed IR and compiler,
    // on every return path.
    struct ContextGuard {
        spvc_context c;
        ~ContextGuard() { spvc_context_destroy(c); }
    } guard{context};

    spvc_parsed_ir ir = nullptr;
    spvc_compiler compiler = nullptr;
    spvc_resources resources = nullptr;
    spvc_compiler_options options = nullptr;
    if (spvc_context_parse_spirv(context, spirv.data(), spirv.size(), &ir) != SPVC_SUCCESS ||
        spvc_context_create_compiler(context, SPVC_BACKEND_GLSL, ir,
                                     SPVC_CAPTURE_MODE_TAKE_OWNERSHIP, &compiler) != SPVC_SUCCESS) {
        error = spvc_context_get_last_error_string(context);
        return false;
    }
    spvc_compiler_create_compiler_options(compiler, &options);
    // Desktop GLSL 4.50 without Vulkan semantics. Separate shader objects and the 420pack binding
    // qualifiers let the bindings and locations set below appear in the GLSL.
    spvc_compiler_options_set_uint(options, SPVC_COMPILER_OPTION_GLSL_VERSION, 450);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ES, SPVC_FALSE);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_VULKAN_SEMANTICS, SPVC_FALSE);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_SEPARATE_SHADER_OBJECTS,
                                   SPVC_TRUE);
    spvc_compiler_options_set_bool(options, SPVC_COMPILER_OPTION_GLSL_ENABLE_420PACK_EXTENSION,
                                   SPVC_TRUE);
    spvc_compiler_install_compiler_options(compiler, options);

    const bool vertex = stage == ShaderStage::Vertex;
    const unsigned uniformBase = vertex ? kVertexUniformBase : kPixelUniformBase;
    const unsigned unitBase = vertex ? kVertexTextureUnitBase : kPixelTextureUnitBase;

    // The dummy sampler pairs with images that are used without a sampler. It has to exist before
    // the combined samplers are built, and its id marks those pairs below.
    spvc_variable_id dummySampler = 0;
    spvc_compiler_build_dummy_sampler_for_combined_images(compiler, &dummySampler);
    spvc_compiler_build_combined_image_samplers(compiler);
    spvc_compiler_create_shader_resources(compiler, &resources);

    auto list = [&](spvc_resource_type type) {
        const spvc_reflected_resource* items = nullptr;
        size_t count = 0;
        spvc_resources_get_resource_list_for_type(resources, type, &items, &count);
        return std::make_pair(items, count);
    };

    // Constant buffers: b<n> -> uniform binding base + n.
    auto [ubos, uboCount] = list(SPVC_RESOURCE_TYPE_UNIFORM_BUFFER);
    for (size_t i = 0; i < uboCount; ++i) {
        // Example: register b2 in a pixel shader becomes binding kPixelUniformBase + 2.
        unsigned slot = spvc_compiler_get_decoration(compiler, ubos[i].id, SpvDecorationBinding);
        spvc_compiler_set_decoration(compiler, ubos[i].id, SpvDecorationBinding,
                                     uniformBase + slot);
    }

    // Textures with their samplers: the combined sampler takes the texture unit of
    // the t register; the s register is bound to that unit at draw time.
    const spvc_combined_image_sampler* combined = nullptr;
    size_t combinedCount = 0;
    spvc_compiler_get_combined_image_samplers(compiler, &combined, &combinedCount);
    for (size_t i = 0; i < combinedCount; ++i) {
        unsigned textureSlot =
            spvc_compiler_get_decoration(compiler, combined[i].image_id, SpvDecorationBinding);
        // A pair with the dummy sampler has no s register, and -1 records that.
        int samplerSlot = -1;
        if (combined[i].sampler_id != dummySampler) {
            samplerSlot = static_cast<int>(spvc_compiler_get_decoration(
                compiler, combined[i].sampler_id, SpvDecorationBinding));
        }
        // The check keeps unitBase + textureSlot within this stage's kTextureSlotsPerStage units.
        if (textureSlot >= kTextureSlotsPerStage) {
            error = "texture register t" + std::to_string(textureSlot) + " is out of range";
            return false;
        }
        spvc_compiler_set_decoration(compiler, combined[i].combined_id, SpvDecorationBinding,
                                     unitBase + textureSlot);
        // Each combined sampler records its t and s registers, so the sampler can be bound to the
        // texture's unit at draw time.
        bytecode.samplers.push_back({textureSlot, samplerSlot});
    }

    auto semanticOf = [&](spvc_variable_id id) -> std::string {
        // The semantic comes from the user-semantic decoration, which the HLSL functionality
        // extension requested in Compile lets glslang emit. A variable without it yields "".
        const char* s =
            spvc_compiler_get_decoration_string(compiler, id, SpvDecorationUserSemantic);
        return s ? s : "";
    };
    auto isBuiltIn = [&](spvc_variable_id id) {
        return spvc_compiler_has_decoration(compiler, id, SpvDecorationBuiltIn);
    };

    auto [inputs, inputCount] = list(SPVC_RESOURCE_TYPE_STAGE_INPUT);
    for (size_t i = 0; i < inputCount; ++i) {
        // Built-in variables such as the position output carry no location and are left alone.
        if (isBuiltIn(inputs[i].id)) continue;
        std::string semantic = semanticOf(inputs[i].id);
        if (vertex) {
            // Vertex inputs keep the location glslang gave them. Their semantic and index are
            // recorded so an input layout element can be matched to them.
            ShaderInput input;
            SplitSemantic(semantic, input.semantic, input.index);
            input.location =
                spvc_compiler_get_decoration(compiler, inputs[i].id, SpvDecorationLocation);
            bytecode.inputs.push_back(input);
        } else {
            spvc_compiler_set_decoration(compiler, inputs[i].id, SpvDecorationLocation,
                                         VaryingLocation(semantic));
        }
    }
    // Only vertex outputs are remapped. Pixel shader outputs keep the locations they already have.
    if (vertex) {
        auto [outputs, outputCount] = list(SPVC_RESOURCE_TYPE_STAGE_OUTPUT);
        for (size_t i = 0; i < outputCount; ++i) {
            if (isBuiltIn(outputs[i].id)) continue;
            spvc_compiler_set_decoration(compiler, outputs[i].id, SpvDecorationLocation,
                                         VaryingLocation(semanticOf(outputs[i].id)));
        }
    }

    const char* glsl = nullptr;
    if (spvc_compiler_compile(compiler, &glsl) != SPVC_SUCCESS) {
        error = spvc_context_get_last_error_string(context);
        return false;
    }
    // The GLSL text belongs to the context, so it is copied into the bytecode before the guard
    // destroys the context.
    bytecode.glsl = glsl;
    return true;
}

HRESULT Compile(const std::string& source, const std::string& sourceName,
                const D3D_SHADER_MACRO* defines, ID3DInclude* include, LPCSTR entrypoint,
                LPCSTR target, ID3DBlob** code, ID3DBlob** errors) {
    if (code) *code = nullptr;
    if (errors) *errors = nullptr;
    // A missing entry point fails without an error message.
    if (!entrypoint) return E_INVALIDARG;
    Target t;
    if (!ParseTarget(target, t)) {
        return Fail(E_FAIL,
                    sourceName + ": error: invalid target '" + (target ? target : "") + "'\n",
                    errors);
    }

    std::string preamble;
    // The list ends at the first entry with a null Name, and a null Definition defines the macro
    // as 1. Example: {"FOO", nullptr} gives "#define FOO 1".
    for (auto d = defines; d && d->Name; ++d) {
        preamble +=
            std::string("#define ") + d->Name + " " + (d->Definition ? d->Definition : "1") + "\n";
    }

    // The lock is held through parsing, SPIR-V generation and translation. One-time process set-up
    // happens under it on the first compile.
    std::lock_guard lock(g_compileMutex);
    static bool initialized = glslang::InitializeProcess();
    (void)initialized;

    glslang::TShader shader(t.language);
    const char* text = source.c_str();
    const int length = static_cast<int>(source.size());
    const char* name = sourceName.c_str();
    // The source name is attached so that diagnostics in the info log name the file.
    shader.setStringsWithLengthsAndNames(&text, &length, &name, 1);
    shader.setPreamble(preamble.c_str());
    shader.setEntryPoint(entrypoint);
    shader.setEnvInput(glslang::EShSourceHlsl, t.language, glslang::EShClientVulkan, 100);
    shader.setEnvClient(glslang::EShClientVulkan, glslang::EShTargetVulkan_1_0);
    shader.setEnvTarget(glslang::EShTargetSpv, glslang::EShTargetSpv_1_0);
    shader.setEnvTargetHlslFunctionality1();
    // HLSL I/O mapping takes bindings from the register numbers, which TranslateToGlsl then
    // offsets. Auto-mapping fills in locations and bindings that are still unassigned.
    shader.setHlslIoMapping(true);
    shader.setAutoMapLocations(true);
    shader.setAutoMapBindings(true);

    const auto messages =
        static_cast<EShMessages>(EShMsgSpvRules | EShMsgVulkanRules | EShMsgReadHlsl |
                                 EShMsgHlslOffsets | EShMsgHlslLegalization);
    IncludeBridge includer(include, FolderOf(sourceName));
    // The default resource limits are used, with 100 as the default version and no forward
    // compatibility.
    if (!shader.parse(GetDefaultResources(), 100, false, messages, includer)) {
        return Fail(E_FAIL, shader.getInfoLog(), errors);
    }
    glslang::TProgram program;
    program.addShader(&shader);
    // mapIO applies the mappings requested above, so it must run after a successful link.
    if (!program.link(messages) || !program.mapIO()) {
        // The shader log is included as well, since warnings from parsing can explain a link
        // failure.
        return Fail(E_FAIL, std::string(shader.getInfoLog()) + program.getInfoLog(), errors);
    }

    std::vector<unsigned> spirv;
    spv::SpvBuildLogger logger;
    glslang::SpvOptions options;
    options.disableOptimizer = false;
    glslang::GlslangToSpv(*program.getIntermediate(t.language), spirv, &logger, &options);
    // An empty SPIR-V result counts as failure, and the logger's messages become the error text.
    if (spirv.empty()) return Fail(E_FAIL, sourceName + ": " + logger.getAllMessages(), errors);

    ShaderBytecode bytecode;
    bytecode.stage = t.stage;
    std::string error;
    if (!TranslateToGlsl(spirv, t.stage, bytecode, error)) {
        return Fail(E_FAIL, sourceName + ": error: " + error + "\n", errors);
    }
    // The bytecode is built and serialised even when code is null; MakeBlob then drops it and
    // still returns S_OK.
    auto bytes = SerializeBytecode(bytecode);
    return MakeBlob(bytes.data(), bytes.size(), code);
}

std::string WideToUtf8(const wchar_t* text) {
    // With -1 as the length, the count includes the terminating NUL. The resize then drops that
    // NUL, and a failed conversion yields an empty string.
    int length = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), length, nullptr, nullptr);
    out.resize(std::strlen(out.c_str()));
    return out;
}

}  // namespace
}  // namespace d3d11

HRESULT D3DCompile(LPCVOID srcData, SIZE_T srcDataSize, LPCSTR sourceName,
                   const D3D_SHADER_MACRO* defines, ID3DInclude* include, LPCSTR entrypoint,
                   LPCSTR target, UINT, UINT, ID3DBlob** code, ID3DBlob** errorMsgs) {
    // This return comes before Compile, so the output pointers are not written. The two UINT flag
    // parameters are ignored.
    if (!srcData) return E_INVALIDARG;
    std::string source(static_cast<const char*>(srcData), srcDataSize);
    // A null source name becomes "source", which has no folder, so standard includes use their
    // names as they stand.
    return d3d11::Compile(source, sourceName ? sourceName : "source", defines, include, entrypoint,
                          target, code, errorMsgs);
}

HRESULT D3DCompileFromFile(LPCWSTR fileName, const D3D_SHADER_MACRO* defines, ID3DInclude* include,
                           LPCSTR entrypoint, LPCSTR target, UINT, UINT, ID3DBlob** code,
                           ID3DBlob** errorMsgs) {
    if (code) *code = nullptr;
    if (errorMsgs) *errorMsgs = nullptr;
    if (!fileName) return E_INVALIDARG;
    // The UTF-8 path is also used as the source name, so standard includes resolve relative to the
    // file's own folder.
    std::string path = d3d11::WideToUtf8(fileName);
    std::string source;
    // A file that is missing, is not a regular file, or cannot be read fails with the Win32 error
    // that ReadFile left.
    if (!d3d11::ReadFile(path, source)) return HRESULT_FROM_WIN32(GetLastError());
    return d3d11::Compile(source, path, defines, include, entrypoint, target, code, errorMsgs);
}
