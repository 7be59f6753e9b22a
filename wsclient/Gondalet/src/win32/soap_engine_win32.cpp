#include "soap_engine_win32.h"

#include <memory>

#include "agent_link_win32.h"
#include "error_table.h"
#include "failure_rules.h"
#include "library_win32.h"
#include "log_win32.h"
#include "request_body.h"
#include "response_records.h"
#include "text_format.h"

namespace gondalet {
namespace {

// The toolkit's classes and the interfaces asked of them (each speaks IDispatch).
constexpr CLSID kHttpConnector = {0x0AF40C53, 0x9257, 0x11D5, {0x87, 0xEA, 0x00, 0xB0, 0xD0, 0xBE, 0x64, 0x79}};
constexpr IID kConnectorInterface = {0x0AF40C4E, 0x9257, 0x11D5, {0x87, 0xEA, 0x00, 0xB0, 0xD0, 0xBE, 0x64, 0x79}};
constexpr CLSID kSoapSerializer = {0xB76585B0, 0x9257, 0x11D5, {0x87, 0xEA, 0x00, 0xB0, 0xD0, 0xBE, 0x64, 0x79}};
constexpr IID kSerializerInterface = {0x23BDF2B5, 0x2304, 0x4550, {0xBB, 0xE2, 0xF1, 0x97, 0xE2, 0xCC, 0x47, 0xB6}};
constexpr CLSID kSoapReader = {0xA8D986B6, 0x9257, 0x11D5, {0x87, 0xEA, 0x00, 0xB0, 0xD0, 0xBE, 0x64, 0x79}};
constexpr IID kReaderInterface = {0xB21F31CA, 0x0F45, 0x4046, {0xA2, 0x31, 0xCF, 0xB3, 0x86, 0xE9, 0xE4, 0x5F}};

constexpr int kFirstCallTimeoutMs = 180000;
constexpr std::size_t kHeaderLimit = 4095;

// A failure of the call with Gondalet's own number.
struct CallFailure {
    int number;
    std::string faultText;
};

const LogSink kLog = [](const std::string &line) { LogWrite(line); };
const LogSink kTrace = [](const std::string &line) { Trace(line); };

class SerializerBody final : public BodyWriter {
public:
    explicit SerializerBody(const AutoObject &serializer) : serializer_(serializer) {}
    void StartBody() override { serializer_.Call(L"StartBody", {""}); }
    void EndBody() override { serializer_.Call(L"EndBody"); }
    void StartElement(const std::string &name) override { serializer_.Call(L"StartElement", {name, "", "", ""}); }
    void WriteString(const std::string &text) override { serializer_.Call(L"WriteString", {text}); }
    void EndElement() override { serializer_.Call(L"EndElement"); }

private:
    const AutoObject &serializer_;
};

// A node of the answer's document through the document model's names.
class DocumentNode final : public ResponseNode {
public:
    explicit DocumentNode(AutoObject node) : node_(std::move(node)) {}
    std::string Name() override { return node_.Get(L"nodeName").Text(); }
    std::string Text() override { return node_.Get(L"text").Text(); }
    long ChildCount() override { return Children().Get(L"length").Long(); }
    std::unique_ptr<ResponseNode> Child(long i) override {
        AutoObject child = Children().Get(L"item", {i}).Object();
        if (!child) return nullptr;
        return std::make_unique<DocumentNode>(std::move(child));
    }

private:
    const AutoObject &Children() {
        if (!children_) children_ = node_.Get(L"childNodes").Object();
        return children_;
    }
    AutoObject node_;
    AutoObject children_;
};

std::string ConnectorProperty(const AutoObject &connector, const char *name) {
    return connector.Get(L"Property", {name}).Text();
}

std::string TrimmedRight(std::string text) {
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.pop_back();
    return text;
}

// The connector for url with its properties set for this call.
void PrepareConnector(const Settings &settings, EngineObjects &engine, const std::string &url, const char *operation) {
    if (url != engine.lastUrl) {
        LogWrite(engine.lastUrl.empty() ? "서버URL=[" + url + "]"
                                        : "서버URL=[" + engine.lastUrl + "]==>>[" + url + "]");
        engine.lastUrl = url;
        engine.connector.reset();
        engine.cookies.Clear();
    } else {
        LogWrite("서버URL=[" + url + "]");
    }
    int timeout = settings.connectionTimeOutMs;
    if (!engine.connector) {
        if (FAILED(AutoObject::Create(kHttpConnector, kConnectorInterface, &engine.connector)))
            throw CallFailure{error_number::kNoConnector, ""};
        Trace("create Mssoap.HttpConnector");
        timeout = kFirstCallTimeoutMs;
    }
    const AutoObject &connector = engine.connector;
    connector.Put(L"Property", {"EndPointURL"}, url);
    connector.Put(L"Property", {"SoapAction"}, Format("uri:%s", operation));
    if (settings.proxyUse) {
        connector.Put(L"Property", {"ProxyServer"}, settings.proxyText);
        Trace((settings.clientBase ? "Pelorin ip:port=[" : "Pelorin for Server ip:port=[") + settings.proxyText + "]");
    }
    connector.Put(L"Property", {"ConnectTimeout"}, static_cast<long>(timeout));
    connector.Put(L"Property", {"Timeout"}, static_cast<long>(timeout));
    Trace(Format("ConnectTimeout:(%d초)", timeout / 1000));
    RequestHeaderInput header;
    header.macAddress = settings.macAddress;
    header.processId = settings.processId;
    header.cookies = &engine.cookies;
    header.encryptCount = EncryptCriticalCount;
    connector.Put(L"Property", {"RequestHTTPHeader"}, BuildRequestHeader(header, kTrace));
}

// Sends the envelope and reads the answer: the record count of a good answer.
int Exchange(const Settings &settings, EngineObjects &engine, const char *operation, const char *recordElement) {
    const AutoObject &connector = engine.connector;
    connector.Call(L"Connect");
    Trace("g_ISoapConnector->Connect()");
    connector.Call(L"BeginMessage");

    engine.serializer.reset();
    if (const HRESULT hr = AutoObject::Create(kSoapSerializer, kSerializerInterface, &engine.serializer); FAILED(hr))
        throw ComFailure{
            hr, Format("Cannot create MSSOAP.SoapSerializer. HRESULT=0x%08lX", static_cast<unsigned long>(hr))};
    Trace("create Mssoap.SoapSerializer");
    const AutoObject &serializer = engine.serializer;
    serializer.Call(L"Init", {connector.Get(L"InputStream")});
    serializer.Call(L"StartEnvelope", {"", "", "EUC-KR"});
    SerializerBody body(serializer);
    if (!WriteRequestBody(operation, recordElement, LibraryStores().params, body, kLog))
        throw CallFailure{error_number::kEmptyRequest, ""};

    LogWrite("Sending Data...");
    serializer.Call(L"EndEnvelope");
    connector.Call(L"EndMessage");
    LogWrite("SendData success.");
    KeepResponseCookies(ConnectorProperty(connector, "ResponseHTTPHeader").substr(0, kHeaderLimit), settings.clientBase,
                        engine.cookies, kTrace);

    if (FAILED(AutoObject::Create(kSoapReader, kReaderInterface, &engine.reader))) {
        LogWrite("(Error) [Cannot create MSSOAP.SoapReader.]");
        throw CallFailure{error_number::kNoReader, ""};
    }
    Trace("create MSSOAP.SoapReader.");
    const AutoObject &reader = engine.reader;
    const bool loaded = reader.Call(L"Load", {connector.Get(L"OutputStream"), ""}).Bool();
    Trace(loaded ? "g_ISoapReader->Load() success" : "g_ISoapReader->Load() fail");

    if (!reader.Get(L"Fault").Object()) {
        LogWrite("Response success.");
        AutoObject response = reader.Get(L"RpcStruct").Object();
        if (!response) throw ComFailure{E_FAIL, "The answer's body holds no element."};
        DocumentNode node(std::move(response));
        const auto records = ParseResponse(node, LibraryStores().results, kLog);
        if (!records) throw ComFailure{E_FAIL, "The answer lacks a node its records need."};
        return *records;
    }
    const AutoObject code = reader.Get(L"FaultCode").Object();
    const AutoObject text = reader.Get(L"FaultString").Object();
    const std::string codeText = code ? code.Get(L"text").Text() : "";
    const std::string faultText = FaultText(codeText, text ? text.Get(L"text").Text() : "");
    const int number = FaultNumber(codeText);
    if (number > 39000) throw CallFailure{number, faultText};
    LogWrite("Fault Code=[" + codeText + "] String=[" + faultText + "]");
    throw CallFailure{error_number::kServerFault, faultText};
}

// The class of an automation failure: the answer's HTTP status, else the HRESULT its
// description names.
int ClassifyFailure(const EngineObjects &engine, const ComFailure &failure) {
    std::optional<std::string> header;
    if (engine.connector) {
        try {
            header = ConnectorProperty(engine.connector, "ResponseHTTPHeader");
        } catch (const ComFailure &) {}
    }
    const ComFailureClass found = ClassifyComFailure(header, failure.description);
    for (const auto &line : found.logLines) LogWrite(line);
    return found.number;
}

}  // namespace

void ErrorTable(int number, const std::string &faultText) {
    const ErrorEntry entry = LookupError(number, faultText);
    if (number == error_number::kTimeout && LibrarySettings().clientBase) CloseLogUI();
    // A failure's entries replace any a partly read answer stored under the same keys.
    ResultStore &results = LibraryStores().results;
    results.Assign("messageCode1", entry.code);
    results.Assign("message1", entry.message);
    LogWrite("SendData Failed messageCode=[" + entry.code + "][" + entry.message + "]");
}

int SoapCallEngine(const std::string &url, const char *operation, const char *recordElement) {
    const Settings &settings = LibrarySettings();
    EngineObjects &engine = Engine();
    ClearResults();
    engine.reader.reset();
    int result = -1;
    try {
        try {
            if (settings.ManagesAgent()) {
                if (ProxyStart() != 1) throw CallFailure{error_number::kNoAgent, ""};
            } else if (!settings.clientBase && settings.proxyUse && !engine.connector) {
                // Only a proxy that will be used is tested.
                if (TestProxyConnection(settings.ipAddr, settings.port) == -1)
                    throw CallFailure{error_number::kProxyUnreachable, ""};
            }
            const std::string trimmed = TrimmedRight(url);
            if (trimmed.empty()) throw CallFailure{error_number::kBadUrl, ""};
            PrepareConnector(settings, engine, trimmed, operation);
            result = Exchange(settings, engine, operation, recordElement);
        } catch (const CallFailure &failure) {
            ErrorTable(failure.number, failure.faultText);
        } catch (const ComFailure &failure) {
            ErrorTable(ClassifyFailure(engine, failure), "");
        } catch (const std::exception &) { ErrorTable(error_number::kUnknown, ""); }
    } catch (...) {
        // The failure's own handling failed (no memory for the entries): the call still fails.
    }
    if (result < 0) {
        result = -1;
        engine.connector.reset();
    }
    ClearParams();
    if (engine.serializer) {
        try {
            engine.serializer.Call(L"Reset");
        } catch (const ComFailure &) {}
    }
    return result;
}

}  // namespace gondalet
