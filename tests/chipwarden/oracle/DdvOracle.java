// hbci4java's DDV card services on the virtual card (run inside the virtual pcscd):
//   java -cp hbci4j-core.jar DdvOracle.java READER ddv0|ddv1 HASHHEX KEYHEX
// prints one "name=value" line per answer: CID, bank record 1, sequence counter, MAC of the hash,
// plain and enciphered message key, and the deciphered KEYHEX.
import java.util.HexFormat;
import java.util.Properties;

import org.kapott.hbci.callback.HBCICallbackConsole;
import org.kapott.hbci.manager.HBCIUtils;
import org.kapott.hbci.smartcardio.DDVBankData;
import org.kapott.hbci.smartcardio.DDVCardService;
import org.kapott.hbci.smartcardio.DDVCardService0;
import org.kapott.hbci.smartcardio.DDVCardService1;
import org.kapott.hbci.smartcardio.SmartCardService;

public class DdvOracle {
  public static void main(String[] args) throws Exception {
    Properties properties = new Properties();
    properties.setProperty("log.loglevel.default", "0");
    HBCIUtils.init(properties, new HBCICallbackConsole());
    HexFormat hex = HexFormat.of();
    boolean version1 = args[1].equals("ddv1");
    DDVCardService card = SmartCardService.createInstance(
        version1 ? DDVCardService1.class : DDVCardService0.class, args[0]);
    // The key number whose INTERNAL AUTHENTICATE the card version uses (P2 80 or 83).
    int keyNumber = version1 ? 3 : 0;
    System.out.println("cid=" + hex.formatHex(card.getCID().getBytes("ISO-8859-1")));
    DDVBankData record = card.readBankData(0);  // record 1
    System.out.println("bank=" + record.shortname.trim() + "|" + record.blz + "|" + record.commaddr.trim()
        + "|" + record.country + "|" + record.userid.trim() + "|" + record.commType);
    System.out.println("counter=" + card.readSigId());
    System.out.println("mac=" + hex.formatHex(card.sign(hex.parseHex(args[2]))));
    byte[][] keys = card.getEncryptionKeys(keyNumber);
    System.out.println("plain=" + hex.formatHex(keys[0]));
    System.out.println("crypted=" + hex.formatHex(keys[1]));
    System.out.println("decrypted=" + hex.formatHex(card.decrypt(keyNumber, hex.parseHex(args[3]))));
    card.close();
  }
}
