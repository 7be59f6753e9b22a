// An HTTP origin over SSL 3.0 for the certificate end-to-end tests, run with
// `java cert_origin.java --cert C --key K --suites S [--client-ca CA]` and the SSL
// peer's ssl3.security. With --client-ca it requires a client certificate issued by CA.
//
// Prints "PORT <n>" when listening, then per connection "CLIENT <subject>" (or
// "CLIENT -") once the handshake is done, or "FAILED <reason>". Each connection carries
// one request, answered with "hello <subject>" and the end of the connection.
import java.io.*;
import java.net.*;
import java.nio.charset.StandardCharsets;
import java.nio.file.*;
import java.security.*;
import java.security.cert.*;
import java.security.spec.*;
import java.util.*;
import javax.net.ssl.*;

public class CertOrigin {
    static Map<String, String> options(String[] args) {
        Map<String, String> opt = new HashMap<>();
        for (int i = 0; i + 1 < args.length; i += 2) opt.put(args[i], args[i + 1]);
        return opt;
    }

    static X509Certificate certificate(String file) throws Exception {
        try (InputStream in = Files.newInputStream(Path.of(file))) {
            return (X509Certificate) CertificateFactory.getInstance("X.509").generateCertificate(in);
        }
    }

    static SSLContext context(Map<String, String> opt) throws Exception {
        PrivateKey key = KeyFactory.getInstance("RSA").generatePrivate(
            new PKCS8EncodedKeySpec(Files.readAllBytes(Path.of(opt.get("--key")))));
        KeyStore ks = KeyStore.getInstance("PKCS12");
        ks.load(null, null);
        ks.setKeyEntry("origin", key, "pw".toCharArray(), new java.security.cert.Certificate[] {certificate(opt.get("--cert"))});
        KeyManagerFactory kmf = KeyManagerFactory.getInstance("SunX509");
        kmf.init(ks, "pw".toCharArray());
        TrustManager[] trust = null;
        if (opt.containsKey("--client-ca")) {
            KeyStore ts = KeyStore.getInstance("PKCS12");
            ts.load(null, null);
            ts.setCertificateEntry("client-ca", certificate(opt.get("--client-ca")));
            TrustManagerFactory tmf = TrustManagerFactory.getInstance("PKIX");
            tmf.init(ts);
            trust = tmf.getTrustManagers();
        }
        SSLContext ctx = SSLContext.getInstance("SSLv3");
        ctx.init(kmf.getKeyManagers(), trust, null);
        return ctx;
    }

    static synchronized void say(String line) {
        System.out.println(line);
        System.out.flush();
    }

    static String readLine(InputStream in) throws IOException {
        ByteArrayOutputStream line = new ByteArrayOutputStream();
        for (int c; (c = in.read()) >= 0; ) {
            if (c == '\n') break;
            if (c != '\r') line.write(c);
        }
        return line.toString(StandardCharsets.ISO_8859_1);
    }

    static void serve(SSLSocket s) {
        try (s) {
            s.setSoTimeout(120000);
            s.startHandshake();
            String subject = "-";
            try {
                subject = ((X509Certificate) s.getSession().getPeerCertificates()[0]).getSubjectX500Principal().getName();
            } catch (SSLPeerUnverifiedException none) {
            }
            say("CLIENT " + subject);
            InputStream in = s.getInputStream();
            while (!readLine(in).isEmpty()) {
            }
            byte[] body = ("hello " + subject).getBytes(StandardCharsets.UTF_8);
            String head = "HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " + body.length + "\r\n\r\n";
            OutputStream out = s.getOutputStream();
            out.write(head.getBytes(StandardCharsets.ISO_8859_1));
            out.write(body);
            out.flush();
        } catch (Exception e) {
            say("FAILED " + e.toString().replace('\n', ' '));
        }
    }

    public static void main(String[] args) throws Exception {
        Map<String, String> opt = options(args);
        SSLServerSocket listener = (SSLServerSocket) context(opt).getServerSocketFactory()
            .createServerSocket(0, 50, InetAddress.getByName("127.0.0.1"));
        listener.setEnabledProtocols(new String[] {"SSLv3"});
        listener.setEnabledCipherSuites(opt.get("--suites").split(","));
        if (opt.containsKey("--client-ca")) listener.setNeedClientAuth(true);
        say("PORT " + listener.getLocalPort());
        while (true) {
            SSLSocket s = (SSLSocket) listener.accept();
            new Thread(() -> serve(s)).start();
        }
    }
}
