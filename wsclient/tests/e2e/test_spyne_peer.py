"""A second SOAP stack as the server: spyne must read Gondalet's envelope into its own
records, and Gondalet must read spyne's answer (UTF-8, qualified names) into its results."""
import threading
from wsgiref.simple_server import WSGIRequestHandler, make_server

import pytest
from spyne import Application, ComplexModel, ServiceBase, Unicode, rpc
from spyne.protocol.soap import Soap11
from spyne.server.wsgi import WsgiApplication

TNS = "urn:claim"


class Msg3Vo(ComplexModel):
    __namespace__ = TNS
    _type_info = [("msgType", Unicode), ("sujinjaJuminNm", Unicode), ("ykiho", Unicode), ("pgmType", Unicode),
                  ("version", Unicode)]


class Msg4Vo(ComplexModel):
    __namespace__ = TNS
    _type_info = [("messageCode", Unicode), ("message", Unicode)]


class ClaimService(ServiceBase):
    @rpc(Msg3Vo, _returns=Msg4Vo)
    def requestApproval(ctx, msg3Vo):
        return Msg4Vo(messageCode="0000", message="/".join(
            [msg3Vo.msgType, msg3Vo.sujinjaJuminNm, msg3Vo.ykiho, msg3Vo.pgmType, msg3Vo.version]))


class UnqualifiedSoap11(Soap11):
    """The claim service's operation elements carry no namespace: they name the service's
    own operations."""

    def decompose_incoming_envelope(self, ctx, message):
        super().decompose_incoming_envelope(ctx, message)
        if ctx.method_request_string and not ctx.method_request_string.startswith("{"):
            ctx.method_request_string = "{%s}%s" % (TNS, ctx.method_request_string)


class QuietHandler(WSGIRequestHandler):
    def log_message(self, *args):
        pass


@pytest.fixture
def spyne_server():
    app = Application([ClaimService], tns=TNS, in_protocol=UnqualifiedSoap11(validator=None),
                      out_protocol=Soap11())
    server = make_server("127.0.0.1", 0, WsgiApplication(app), handler_class=QuietHandler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    yield f"http://127.0.0.1:{server.server_port}/claim"
    server.shutdown()
    server.server_close()


def test_spyne_reads_the_envelope_and_gondalet_reads_the_answer(gondalet, spyne_server):
    gondalet.ini({"ProxyUse": "N", "clientBaseYn": "N"})
    results = gondalet.run(["add", "msgType", "M3"], ["add", "sujinjaJuminNm", "홍길동"], ["add", "ykiho", "12345678"],
                           ["approval", spyne_server], ["get", "1", "messageCode"], ["get", "1", "message"])
    assert results[3:] == [1, (1, "0000"), (1, "M3/홍길동/12345678/2/VER080827.1205")]
