// Compiled with the library's code page 949 texts.
#include "error_table.h"

#include <gtest/gtest.h>

namespace gondalet {
namespace {

struct Case {
    int number;
    const char *fault;
    const char *code;
    const char *message;
};

const Case kCases[] = {
    {404, "", "ECS0404", "서버 URL을 찾을 수 없습니다."},
    {500, "", "ECS0500", "서버프로그램에서 예기치 않은 오류가 발생하였습니다."},
    {503, "", "ECS0500",
     "서버 정리작업으로 인하여  요청한 서비스를 처리 할 수 없습니다.(잠시후 다시 작업하시기 바랍니다)"},
    {1001, "(soap:Server)boom", "ECS1001", "서버 처리 실패 입니다."},
    {2003, "", "ECS2003", "서버 접속에 실패 하였습니다(사용자 PC의 네트워크 오류 또는 서버가 응답이 없습니다)"},
    {20031, "", "ECS2003", "서버 접속에 실패 하였습니다(접속 시간 초과)"},
    {4002, "", "ECS4002", "인증서 선택이 취소되었거나 인증서가 유효하지 않습니다."},
    {39110, "(39110)x", "ECS4002", "인증서 선택이 취소되었거나 인증서가 유효하지 않습니다."},
    {39141, "(39141)x", "ECS4002", "인증서 선택이 취소되었습니다."},
    {39150, "(39150)x", "ECS4002", "인증서가 유효하지 않습니다.(확인 후 다시 요청하시기 바랍니다)"},
    {40001, "(40001) Disconnect Host :a.example", "ECS1002", "(40001) Disconnect Host :a.example"},
    {40002, "(40002)Host not found -> b", "ECS0404", "(40002)Host not found -> b"},
    {40003, "(40003)old", "ECS9999", "SSL통신 에러: (40003)old"},
    {39001, "", "ECS9999", "SSL통신 에러: "},
    {40012, "", "ECS4001", "프록시 접속에 실패 하였습니다(프록시 설치PC의 프록시 서비스 상태를 확인하세요.)"},
    {9999, "", "ECS9999", "알수 없는 오류 입니다.(UnKnown Error)"},
};

TEST(ErrorTable, MapsEachNumberToItsCodeAndMessage) {
    for (const Case &c : kCases) {
        const ErrorEntry entry = LookupError(c.number, c.fault);
        EXPECT_EQ(entry.code, c.code) << c.number;
        EXPECT_EQ(entry.message, c.message) << c.number;
    }
}

}  // namespace
}  // namespace gondalet
