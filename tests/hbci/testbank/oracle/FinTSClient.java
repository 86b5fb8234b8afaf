// An independent FinTS client for the loopback test bank: hbci4java fetches the balance and the
// statements and sends a SEPA transfer with a TAN, then prints what it received as
// "key=value" lines for the test to compare with the scenario.
//
//   java -Djavax.net.ssl.trustStorePassword=changeit -cp /usr/share/java/hbci4j-core.jar \
//        FinTSClient.java PORT TRUST.p12 SCENARIO.json
import java.nio.file.Files;
import java.nio.file.Path;
import java.util.Date;
import java.util.Properties;
import java.util.regex.Matcher;
import java.util.regex.Pattern;

import org.kapott.hbci.GV.HBCIJob;
import org.kapott.hbci.GV_Result.GVRKUms;
import org.kapott.hbci.GV_Result.GVRSaldoReq;
import org.kapott.hbci.callback.AbstractHBCICallback;
import org.kapott.hbci.manager.HBCIHandler;
import org.kapott.hbci.manager.HBCIUtils;
import org.kapott.hbci.passport.AbstractHBCIPassport;
import org.kapott.hbci.passport.HBCIPassport;
import org.kapott.hbci.status.HBCIExecStatus;
import org.kapott.hbci.structures.Konto;
import org.kapott.hbci.structures.Value;

public class FinTSClient {
    static String field(String json, String name) {
        Matcher m = Pattern.compile("\"" + name + "\"\\s*:\\s*\"((?:[^\"\\\\]|\\\\.)*)\"").matcher(json);
        return m.find() ? m.group(1).replace("\\\"", "\"").replace("\\\\", "\\") : "";
    }

    public static void main(String[] args) throws Exception {
        final String port = args[0];
        final String trust = args[1];
        final String scenario = Files.readString(Path.of(args[2]));
        final String bank = field(scenario, "bank_code");
        final String user = field(scenario, "user");
        final String pin = field(scenario, "pin");
        final String tan = field(scenario, "tan");
        final String account = field(scenario, "number");
        final String iban = field(scenario, "iban");
        final String bic = field(scenario, "bic");

        Properties props = new Properties();
        props.put("client.passport.PinTan.checkcert", "1");
        props.put("client.passport.PinTan.certfile", trust);
        props.put("client.passport.PinTan.init", "1");
        props.put("log.loglevel.default", "1");
        HBCIUtils.init(props, new AbstractHBCICallback() {
            @Override
            public void log(String msg, int level, Date date, StackTraceElement trace) {
                System.err.println("log " + msg);
            }

            @Override
            public void callback(HBCIPassport passport, int reason, String msg, int datatype,
                                 StringBuffer retData) {
                switch (reason) {
                    case NEED_COUNTRY: retData.replace(0, retData.length(), "DE"); break;
                    case NEED_BLZ: retData.replace(0, retData.length(), bank); break;
                    case NEED_HOST: retData.replace(0, retData.length(), "localhost/fints"); break;
                    case NEED_PORT: retData.replace(0, retData.length(), port); break;
                    case NEED_FILTER: retData.replace(0, retData.length(), "Base64"); break;
                    case NEED_USERID:
                    case NEED_CUSTOMERID: retData.replace(0, retData.length(), user); break;
                    case NEED_PT_PIN: retData.replace(0, retData.length(), pin); break;
                    case NEED_PT_SECMECH: retData.replace(0, retData.length(), "942"); break;
                    case NEED_PT_TANMEDIA: retData.replace(0, retData.length(), "Handy"); break;
                    case NEED_PT_TAN:
                        System.out.println("challenge=" + msg);
                        retData.replace(0, retData.length(), tan);
                        break;
                    case NEED_PASSPHRASE_LOAD:
                    case NEED_PASSPHRASE_SAVE: retData.replace(0, retData.length(), "passphrase"); break;
                    case NEED_CONNECTION:
                    case CLOSE_CONNECTION:
                    case HAVE_ERROR: System.err.println("callback " + reason + " " + msg); break;
                    default: System.err.println("callback " + reason + " " + msg); break;
                }
            }

            @Override
            public void status(HBCIPassport passport, int statusTag, Object[] o) {}
        });
        HBCIPassport passport = AbstractHBCIPassport.getInstance("PinTanMemory");
        HBCIHandler handler = new HBCIHandler("300", passport);
        Konto konto = new Konto("DE", bank, account);
        konto.iban = iban;
        konto.bic = bic;
        konto.curr = "EUR";
        konto.customerid = user;
        konto.name = "Max Muster";

        HBCIJob saldo = handler.newJob("SaldoReq");
        saldo.setParam("my", konto);
        saldo.addToQueue();
        HBCIJob umsaetze = handler.newJob("KUmsAll");
        umsaetze.setParam("my", konto);
        umsaetze.addToQueue();
        HBCIExecStatus status = handler.execute();
        System.err.println(status.toString());
        GVRSaldoReq saldoResult = (GVRSaldoReq) saldo.getJobResult();
        System.out.println("balance.ok=" + saldoResult.isOK());
        if (saldoResult.getEntries().length > 0)
            System.out.println("balance=" + saldoResult.getEntries()[0].ready.value.getBigDecimalValue().toPlainString());
        GVRKUms kums = (GVRKUms) umsaetze.getJobResult();
        System.out.println("statement.ok=" + kums.isOK());
        System.out.println("bookings=" + kums.getFlatData().size());

        HBCIJob transfer = handler.newJob("UebSEPA");
        transfer.setParam("src", konto);
        Konto dst = new Konto();
        dst.iban = "DE88100900001234567892";
        dst.bic = "BEVODEBBXXX";
        dst.name = "Erika Mustermann";
        transfer.setParam("dst", dst);
        transfer.setParam("btg", new Value("12.34", "EUR"));
        transfer.setParam("usage", "Rechnung 42");
        transfer.addToQueue();
        status = handler.execute();
        System.err.println(status.toString());
        System.out.println("transfer.ok=" + transfer.getJobResult().isOK());
        handler.close();
        passport.close();
        HBCIUtils.done();
    }
}
