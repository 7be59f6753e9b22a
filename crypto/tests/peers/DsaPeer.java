// Java's NONEwithDSA as a peer for the library's DSA: one request a line on stdin,
//   verify P Q G Y DIGEST SIGNATURE  ->  true | false
//   sign P Q G X DIGEST              ->  DER signature
// with every value in hexadecimal (the signature as DER).
import java.io.BufferedReader;
import java.io.InputStreamReader;
import java.math.BigInteger;
import java.security.KeyFactory;
import java.security.Signature;
import java.security.spec.DSAPrivateKeySpec;
import java.security.spec.DSAPublicKeySpec;
import java.util.HexFormat;

public class DsaPeer {
    public static void main(String[] args) throws Exception {
        KeyFactory factory = KeyFactory.getInstance("DSA");
        HexFormat hex = HexFormat.of();
        BufferedReader in = new BufferedReader(new InputStreamReader(System.in));
        for (String line; (line = in.readLine()) != null;) {
            String[] f = line.trim().split("\\s+");
            if (f.length < 6) continue;
            BigInteger p = new BigInteger(f[1], 16), q = new BigInteger(f[2], 16), g = new BigInteger(f[3], 16);
            BigInteger key = new BigInteger(f[4], 16);
            Signature dsa = Signature.getInstance("NONEwithDSA");
            if (f[0].equals("verify")) {
                dsa.initVerify(factory.generatePublic(new DSAPublicKeySpec(key, p, q, g)));
                dsa.update(hex.parseHex(f[5]));
                System.out.println(dsa.verify(hex.parseHex(f[6])));
            } else {
                dsa.initSign(factory.generatePrivate(new DSAPrivateKeySpec(key, p, q, g)));
                dsa.update(hex.parseHex(f[5]));
                System.out.println(hex.formatHex(dsa.sign()));
            }
        }
    }
}
