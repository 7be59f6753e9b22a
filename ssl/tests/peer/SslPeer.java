// SSL 3.0 peer for the KorvanSSL tests, run with `java SslPeer.java server|client ...` and the
// security properties in ssl3.security.
//
// server: prints "PORT <n>" when listening, then per connection "SESSION <id hex> <suite> <peer
//   certificate count>" (and "PEER <subject>" of a client certificate) or "FAILED <exception>".
//   Each connection: handshake, then with --unasked N send N bytes unasked, then read --bytes
//   bytes, check them and send as many back. --ca names a PEM file of the CAs to trust, all of
//   which a server asking for a client certificate lists in its request.
// client: --connections N connections to --port (later ones offer the first session), each a
//   handshake, --bytes bytes sent and as many read back; "SESSION <id hex> <suite>" or "FAILED ...".
import java.io.*;
import java.net.*;
import java.nio.file.*;
import java.security.*;
import java.security.cert.*;
import java.security.spec.*;
import java.util.*;
import javax.net.ssl.*;

public class SslPeer {
    public static void main(String[] args) throws Exception {
        String[] rest = Arrays.copyOfRange(args, 1, args.length);
        if (args[0].equals("server")) serve(rest);
        else connect(rest);
    }

    static Map<String, String> options(String[] args, Set<String> flags) {
        Map<String, String> opt = new HashMap<>();
        for (int i = 0; i < args.length; i++) {
            if (flags.contains(args[i])) opt.put(args[i], "1");
            else opt.put(args[i], args[++i]);
        }
        return opt;
    }

    static byte[] pattern(int n, int seed) {
        byte[] b = new byte[n];
        for (int i = 0; i < n; i++) b[i] = (byte) (seed + i * 31 + (i >> 8));
        return b;
    }

    static KeyStore keyStore(String certFile, String keyFile) throws Exception {
        CertificateFactory cf = CertificateFactory.getInstance("X.509");
        java.security.cert.Certificate cert;
        try (InputStream in = Files.newInputStream(Path.of(certFile))) { cert = cf.generateCertificate(in); }
        PrivateKey key = KeyFactory.getInstance("RSA").generatePrivate(new PKCS8EncodedKeySpec(Files.readAllBytes(Path.of(keyFile))));
        KeyStore ks = KeyStore.getInstance("PKCS12");
        ks.load(null, null);
        ks.setKeyEntry("peer", key, "pw".toCharArray(), new java.security.cert.Certificate[] {cert});
        return ks;
    }

    static SSLContext context(String certFile, String keyFile, String caFile) throws Exception {
        KeyManagerFactory kmf = KeyManagerFactory.getInstance("SunX509");
        kmf.init(keyStore(certFile, keyFile), "pw".toCharArray());
        KeyStore trust = KeyStore.getInstance("PKCS12");
        trust.load(null, null);
        if (caFile != null) {
            CertificateFactory cf = CertificateFactory.getInstance("X.509");
            try (InputStream in = Files.newInputStream(Path.of(caFile))) {
                int n = 0;
                for (java.security.cert.Certificate ca : cf.generateCertificates(in))
                    trust.setCertificateEntry("ca" + n++, ca);
            }
        }
        TrustManagerFactory tmf = TrustManagerFactory.getInstance("PKIX");
        tmf.init(trust);
        SSLContext ctx = SSLContext.getInstance("SSLv3");
        ctx.init(kmf.getKeyManagers(), tmf.getTrustManagers(), null);
        return ctx;
    }

    static void readFully(InputStream in, byte[] b) throws IOException {
        int at = 0;
        while (at < b.length) {
            int n = in.read(b, at, b.length - at);
            if (n < 0) throw new EOFException("peer closed after " + at + " bytes");
            at += n;
        }
    }

    static String hex(byte[] b) {
        StringBuilder s = new StringBuilder();
        for (byte x : b) s.append(String.format("%02x", x));
        return s.length() == 0 ? "-" : s.toString();
    }

    static void serve(String[] args) throws Exception {
        Map<String, String> opt = options(args, Set.of("--need-client-auth", "--want-client-auth"));
        SSLContext ctx = context(opt.get("--cert"), opt.get("--key"), opt.get("--ca"));
        SSLServerSocket listener = (SSLServerSocket) ctx.getServerSocketFactory().createServerSocket(0, 50, InetAddress.getByName("127.0.0.1"));
        listener.setEnabledProtocols(new String[] {"SSLv3"});
        listener.setEnabledCipherSuites(opt.get("--suites").split(","));
        if (opt.containsKey("--need-client-auth")) listener.setNeedClientAuth(true);
        if (opt.containsKey("--want-client-auth")) listener.setWantClientAuth(true);
        int connections = Integer.parseInt(opt.getOrDefault("--connections", "1"));
        int bytes = Integer.parseInt(opt.getOrDefault("--bytes", "0"));
        int unasked = Integer.parseInt(opt.getOrDefault("--unasked", "0"));
        System.out.println("PORT " + listener.getLocalPort());
        System.out.flush();
        listener.setSoTimeout(60000);
        for (int c = 0; c < connections; c++) {
            try (SSLSocket s = (SSLSocket) listener.accept()) {
                s.setSoTimeout(60000);
                s.startHandshake();
                SSLSession session = s.getSession();
                int peers = 0;
                String subject = null;
                try {
                    java.security.cert.Certificate[] chain = session.getPeerCertificates();
                    peers = chain.length;
                    subject = ((X509Certificate) chain[0]).getSubjectX500Principal().getName();
                } catch (SSLPeerUnverifiedException e) { peers = 0; }
                OutputStream out = s.getOutputStream();
                InputStream in = s.getInputStream();
                if (unasked > 0) { out.write(pattern(unasked, 5)); out.flush(); }
                if (bytes > 0) {
                    byte[] got = new byte[bytes];
                    readFully(in, got);
                    if (!Arrays.equals(got, pattern(bytes, 1))) throw new IOException("data differs");
                    out.write(pattern(bytes, 2));
                    out.flush();
                }
                System.out.println("SESSION " + hex(session.getId()) + " " + session.getCipherSuite() + " " + peers);
                if (subject != null) System.out.println("PEER " + subject);
                System.out.flush();
                // Wait for the client's close so the last bytes are not cut off by a reset.
                try { in.read(); } catch (IOException e) { }
            } catch (Exception e) {
                System.out.println("FAILED " + e.toString().replace('\n', ' '));
                System.out.flush();
            }
        }
    }

    static void connect(String[] args) throws Exception {
        Map<String, String> opt = options(args, Set.of("--v2hello"));
        KeyManager[] keys = null;
        if (opt.containsKey("--cert")) {
            KeyManagerFactory kmf = KeyManagerFactory.getInstance("SunX509");
            kmf.init(keyStore(opt.get("--cert"), opt.get("--key")), "pw".toCharArray());
            keys = kmf.getKeyManagers();
        }
        TrustManager[] trustAll = {new X509TrustManager() {
            public void checkClientTrusted(X509Certificate[] c, String a) {}
            public void checkServerTrusted(X509Certificate[] c, String a) {}
            public X509Certificate[] getAcceptedIssuers() { return new X509Certificate[0]; }
        }};
        SSLContext ctx = SSLContext.getInstance("SSLv3");
        ctx.init(keys, trustAll, null);
        int port = Integer.parseInt(opt.get("--port"));
        int connections = Integer.parseInt(opt.getOrDefault("--connections", "1"));
        int bytes = Integer.parseInt(opt.getOrDefault("--bytes", "0"));
        for (int c = 0; c < connections; c++) {
            try (SSLSocket s = (SSLSocket) ctx.getSocketFactory().createSocket("127.0.0.1", port)) {
                s.setSoTimeout(60000);
                s.setEnabledProtocols(opt.containsKey("--v2hello") ? new String[] {"SSLv2Hello", "SSLv3"} : new String[] {"SSLv3"});
                s.setEnabledCipherSuites(opt.get("--suites").split(","));
                s.startHandshake();
                if (bytes > 0) {
                    s.getOutputStream().write(pattern(bytes, 1));
                    s.getOutputStream().flush();
                    byte[] got = new byte[bytes];
                    readFully(s.getInputStream(), got);
                    if (!Arrays.equals(got, pattern(bytes, 2))) throw new IOException("data differs");
                }
                SSLSession session = s.getSession();
                System.out.println("SESSION " + hex(session.getId()) + " " + session.getCipherSuite());
                System.out.flush();
            } catch (Exception e) {
                System.out.println("FAILED " + e.toString().replace('\n', ' '));
                System.out.flush();
            }
        }
    }
}
