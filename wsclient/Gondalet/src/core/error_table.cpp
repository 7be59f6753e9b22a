#include "error_table.h"

#include <algorithm>
#include <iterator>

namespace gondalet {
namespace {

// A message of nullptr stands for the fault text as it came.
struct ErrorRow {
    int number;
    const char *code;
    const char *message;
};

constexpr const char *kCertificateMessage = "인증서 선택이 취소되었거나 인증서가 유효하지 않습니다.";
constexpr const char *kCertificateInvalid = "인증서가 유효하지 않습니다.(확인 후 다시 요청하시기 바랍니다)";

constexpr ErrorRow kRows[] = {
    {404, "ECS0404", "서버 URL을 찾을 수 없습니다."},
    {500, "ECS0500", "서버프로그램에서 예기치 않은 오류가 발생하였습니다."},
    {503, "ECS0500", "서버 정리작업으로 인하여  요청한 서비스를 처리 할 수 없습니다.(잠시후 다시 작업하시기 바랍니다)"},
    {1001, "ECS1001", "서버 처리 실패 입니다."},
    {2001, "ECS2001", "서버 접속에 실패 하였습니다.(서버 URL오류 또는 서버 접속이 거부되었습니다.)"},
    {2002, "ECS2002", "서버 URL을 잘못 입력 하였습니다."},
    {2003, "ECS2003", "서버 접속에 실패 하였습니다(사용자 PC의 네트워크 오류 또는 서버가 응답이 없습니다)"},
    {2004, "ECS2004", "SOAP 라이브러리 설치가 잘못 되었습니다.(SOAP 라이브러리를 재 설치후 작업하세요)"},
    {2005, "ECS2005", "빈 데이타 입니다(사용자 프로그램 입력 오류 입니다)."},
    {3001, "ECS3001", "Gondalet.DLL프로그램 실행 오류 입니다."},
    {4001, "ECS4001", "PC에 보안인증 프로그램(Pelorin)이 설치 되지 않았습니다."},
    {4002, "ECS4002", kCertificateMessage},
    {9999, "ECS9999", "알수 없는 오류 입니다.(UnKnown Error)"},
    {20031, "ECS2003", "서버 접속에 실패 하였습니다(접속 시간 초과)"},
    {39110, "ECS4002", kCertificateMessage},
    {39141, "ECS4002", "인증서 선택이 취소되었습니다."},
    {39144, "ECS4002", kCertificateInvalid},
    {39145, "ECS4002", kCertificateInvalid},
    {39146, "ECS4002", kCertificateInvalid},
    {39150, "ECS4002", kCertificateInvalid},
    {40001, "ECS1002", nullptr},
    {40002, "ECS0404", nullptr},
    {40011, "ECS4001", "구버전의 보안인증모듈 입니다.(최신 버전의 보안인증모듈을 재 설치후 작업하세요.)"},
    {40012, "ECS4001", "프록시 접속에 실패 하였습니다(프록시 설치PC의 프록시 서비스 상태를 확인하세요.)"},
};

constexpr const char *kSslFailure = "SSL통신 에러";

}  // namespace

ErrorEntry LookupError(int number, std::string_view faultText) {
    const auto row =
        std::find_if(std::begin(kRows), std::end(kRows), [number](const ErrorRow &r) { return r.number == number; });
    if (row == std::end(kRows)) return {"ECS9999", std::string(kSslFailure) + ": " + std::string(faultText)};
    return {row->code, row->message ? row->message : std::string(faultText)};
}

}  // namespace gondalet
