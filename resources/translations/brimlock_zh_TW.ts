<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="zh_TW">
    <context>
        <name>AboutDialog</name>
        <message>
            <source>About Tolvane</source>
            <translation>關於 Tolvane</translation>
        </message>
        <message>
            <source>Version: </source>
            <translation>版本：</translation>
        </message>
        <message>
            <source>Copy version info</source>
            <translation>複製版本資訊</translation>
        </message>
        <message>
            <source>Released under the terms of the &lt;a href="https://tolvane.app/license"&gt;Tolvane licence&lt;/a&gt;.</source>
            <translation>依照 &lt;a href="https://tolvane.app/license"&gt;Tolvane 授權條款&lt;/a&gt;發佈。</translation>
        </message>
        <message>
            <source>Code Contributors</source>
            <translation>程式碼貢獻者</translation>
        </message>
        <message>
            <source>Icons from the &lt;a href="https://tolvane.app/icons"&gt;Tolvane icon set&lt;/a&gt;.</source>
            <translation>圖示來自 &lt;a href="https://tolvane.app/icons"&gt;Tolvane 圖示集&lt;/a&gt;。</translation>
        </message>
        <message>
            <source>Important Developers</source>
            <translation>主要開發者</translation>
        </message>
        <message>
            <source>&amp;Close</source>
            <translation>關閉(&amp;C)</translation>
        </message>
    </context>
    <context>
        <name>ActionDialog</name>
        <message>
            <source>Configure Action</source>
            <translation>設定操作</translation>
        </message>
        <message>
            <source>When the hotkey is pressed</source>
            <translation>按下熱鍵時</translation>
        </message>
        <message>
            <source>When the hotkey is released</source>
            <translation>放開熱鍵時</translation>
        </message>
        <message>
            <source>Press key(s)</source>
            <translation>按下按鍵</translation>
        </message>
        <message>
            <source>Release key(s)</source>
            <translation>放開按鍵</translation>
        </message>
        <message>
            <source>Press and release key(s)</source>
            <translation>按下並放開按鍵</translation>
        </message>
        <message>
            <source>Switch to a computer</source>
            <translation>切換到一台電腦</translation>
        </message>
        <message>
            <source>Switch in a direction</source>
            <translation>朝一個方向切換</translation>
        </message>
        <message>
            <source>Switch to next computer</source>
            <translation>切換到下一台電腦</translation>
        </message>
        <message>
            <source>Modify the cursor lock</source>
            <translation>變更游標鎖定</translation>
        </message>
        <message>
            <source>Restart the server</source>
            <translation>重新啟動伺服器</translation>
        </message>
        <message>
            <source>Switch to the computer on the left</source>
            <translation>切換到左側的電腦</translation>
        </message>
        <message>
            <source>Switch to the computer on the right</source>
            <translation>切換到右側的電腦</translation>
        </message>
        <message>
            <source>Switch to the computer above</source>
            <translation>切換到上方的電腦</translation>
        </message>
        <message>
            <source>Switch to the computer below</source>
            <translation>切換到下方的電腦</translation>
        </message>
        <message>
            <source>Toggle the cursor lock</source>
            <translation>切換游標鎖定</translation>
        </message>
        <message>
            <source>Enable the cursor lock</source>
            <translation>啟用游標鎖定</translation>
        </message>
        <message>
            <source>Disable the cursor lock</source>
            <translation>停用游標鎖定</translation>
        </message>
        <message>
            <source>Computers to receive this event</source>
            <translation>接收此事件的電腦</translation>
        </message>
        <message>
            <source>Switch to %1</source>
            <translation>切換到 %1</translation>
        </message>
    </context>
    <context>
        <name>ClientConfigDialog</name>
        <message>
            <source>Client Configuration</source>
            <translation>客戶端設定</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Allow the client to slow the rate it attempts to reconnect to the server when connections attempts are failing. The delay between connection attempts will  start at 1 second intervals and can be a maxium of 5 minutes between connection attempts.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;連線嘗試一再失敗時，允許客戶端放慢重新連線伺服器的頻率。兩次連線嘗試之間的間隔從 1 秒開始，最長可達 5 分鐘。&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>Use dynamic reconnection time based on connection attempts</source>
            <translation>依連線嘗試動態調整重新連線時間</translation>
        </message>
        <message>
            <source>Use server's keyboard language on this computer</source>
            <translation>在此電腦上使用伺服器的鍵盤語言</translation>
        </message>
        <message>
            <source>Scroll Modifiers</source>
            <translation>捲動修飾</translation>
        </message>
        <message>
            <source>Horizontal Scroll</source>
            <translation>水平捲動</translation>
        </message>
        <message>
            <source>Invert</source>
            <translation>反轉</translation>
        </message>
        <message>
            <source>Scale</source>
            <translation>縮放</translation>
        </message>
        <message>
            <source>Vertical Scroll</source>
            <translation>垂直捲動</translation>
        </message>
        <message>
            <source>Clear Server History</source>
            <translation>清除伺服器歷史</translation>
        </message>
    </context>
    <context>
        <name>ComputerSettingsDialog</name>
        <message>
            <source>Computer settings</source>
            <translation>電腦設定</translation>
        </message>
        <message>
            <source>Computer Info</source>
            <translation>電腦資訊</translation>
        </message>
        <message>
            <source>Name</source>
            <translation>名稱</translation>
        </message>
        <message>
            <source>Modifier Keys</source>
            <translation>修飾鍵</translation>
        </message>
        <message>
            <source>M&amp;eta</source>
            <translation>M&amp;eta</translation>
        </message>
        <message>
            <source>Shift</source>
            <translation>Shift</translation>
        </message>
        <message>
            <source>Ctrl</source>
            <translation>Ctrl</translation>
        </message>
        <message>
            <source>Alt</source>
            <translation>Alt</translation>
        </message>
        <message>
            <source>Meta</source>
            <translation>Meta</translation>
        </message>
        <message>
            <source>Super</source>
            <translation>Super</translation>
        </message>
        <message>
            <source>Alt Gr</source>
            <translation>Alt Gr</translation>
        </message>
        <message>
            <source>None</source>
            <translation>無</translation>
        </message>
        <message>
            <source>&amp;Shift</source>
            <translation>&amp;Shift</translation>
        </message>
        <message>
            <source>&amp;Ctrl</source>
            <translation>&amp;Ctrl</translation>
        </message>
        <message>
            <source>S&amp;uper</source>
            <translation>S&amp;uper</translation>
        </message>
        <message>
            <source>Alt &amp;Gr</source>
            <translation>Alt &amp;Gr</translation>
        </message>
        <message>
            <source>Al&amp;t</source>
            <translation>Al&amp;t</translation>
        </message>
        <message>
            <source>Dead Corners</source>
            <translation>死角</translation>
        </message>
        <message>
            <source>Top Left</source>
            <translation>左上</translation>
        </message>
        <message>
            <source>Top Right</source>
            <translation>右上</translation>
        </message>
        <message>
            <source>Corner si&amp;ze</source>
            <translation>角落大小(&amp;Z)</translation>
        </message>
        <message>
            <source>Bottom Left</source>
            <translation>左下</translation>
        </message>
        <message>
            <source>Bottom Right</source>
            <translation>右下</translation>
        </message>
        <message>
            <source>Fixes</source>
            <translation>修正</translation>
        </message>
        <message>
            <source>SCROLL LOCK key</source>
            <translation>SCROLL LOCK 鍵</translation>
        </message>
        <message>
            <source>CAPS LOCK key</source>
            <translation>CAPS LOCK 鍵</translation>
        </message>
        <message>
            <source>NUM LOCK key</source>
            <translation>NUM LOCK 鍵</translation>
        </message>
        <message>
            <source>XTest for Xinerama</source>
            <translation>適用於 Xinerama 的 XTest</translation>
        </message>
        <message>
            <source>Weaken X11 Focus</source>
            <translation>減弱 X11 焦點</translation>
        </message>
        <message>
            <source>X11 computers Only, When enabled the client will not give focus to its focused window as soon as the client is switched to. This can help prevent unwanted focus stealing with some X11 setups.</source>
            <translation>僅限 X11 電腦。啟用後，切換到客戶端時，客戶端不會立即把焦點交給其目前視窗。這有助於避免某些 X11 環境中意外的焦點搶奪。</translation>
        </message>
        <message>
            <source>Aliases</source>
            <translation>別名</translation>
        </message>
        <message>
            <source>&amp;Add</source>
            <translation>新增(&amp;A)</translation>
        </message>
        <message>
            <source>&amp;Remove</source>
            <translation>移除(&amp;R)</translation>
        </message>
        <message>
            <source>Computer name is empty</source>
            <translation>電腦名稱為空</translation>
        </message>
        <message>
            <source>The computer name cannot be empty. Please either fill in a name or cancel the dialog.</source>
            <translation>電腦名稱不能為空。請填寫名稱，或取消此對話框。</translation>
        </message>
        <message>
            <source>Computer name matches alias</source>
            <translation>電腦名稱與別名相同</translation>
        </message>
        <message>
            <source>The computer name cannot be the same as an alias. Please either remove the alias or change the computer name.</source>
            <translation>電腦名稱不能與別名相同。請移除該別名，或變更電腦名稱。</translation>
        </message>
    </context>
    <context>
        <name>ComputerSetupModel</name>
        <message>
            <source>&lt;center&gt;Computer: &lt;b&gt;%1&lt;/b&gt;&lt;/center&gt;&lt;br&gt;Double click to edit settings&lt;br&gt;Drag computer to the trashcan to remove it</source>
            <translation>&lt;center&gt;電腦：&lt;b&gt;%1&lt;/b&gt;&lt;/center&gt;&lt;br&gt;按兩下可編輯設定&lt;br&gt;把電腦拖到垃圾桶即可移除</translation>
        </message>
        <message>
            <source>Unnamed</source>
            <translation>未命名</translation>
        </message>
    </context>
    <context>
        <name>FingerprintDialog</name>
        <message>
            <source>Compare the fingerprints in this dialog to those on the %1.
Only connect if they match!</source>
            <translation>請將此對話框中的指紋與%1上顯示的指紋進行比對。
只有兩者一致時才連線！</translation>
        </message>
        <message>
            <source>client</source>
            <translation>客戶端</translation>
        </message>
        <message>
            <source>server</source>
            <translation>伺服器</translation>
        </message>
        <message>
            <source>New client connecting</source>
            <translation>新客戶端正在連線</translation>
        </message>
        <message>
            <source>Connecting to a new server</source>
            <translation>正在連線新伺服器</translation>
        </message>
        <message>
            <source>
Trust client and allow connection?
</source>
            <translation>
信任此客戶端並允許連線嗎？
</translation>
        </message>
        <message>
            <source>
Do you want to connect to the server?
</source>
            <translation>
要連線到此伺服器嗎？
</translation>
        </message>
        <message>
            <source>
Trust the client at %1 and allow the connection?
</source>
            <translation>
信任位於 %1 的客戶端並允許連線嗎？
</translation>
        </message>
        <message>
            <source>
Do you want to connect to the server at %1?
</source>
            <translation>
要連線到位於 %1 的伺服器嗎？
</translation>
        </message>
        <message>
            <source>Local Fingerprints</source>
            <translation>本機指紋</translation>
        </message>
        <message>
            <source>Local computer's fingerprint</source>
            <translation>本機的指紋</translation>
        </message>
        <message>
            <source>Show image</source>
            <translation>顯示圖像</translation>
        </message>
        <message>
            <source>Display the fingerprint as an image</source>
            <translation>以圖像顯示指紋</translation>
        </message>
        <message>
            <source>Show hash</source>
            <translation>顯示雜湊</translation>
        </message>
        <message>
            <source>Display the fingerprint as a hash</source>
            <translation>以雜湊值顯示指紋</translation>
        </message>
        <message>
            <source>Server Fingerprint</source>
            <translation>伺服器指紋</translation>
        </message>
        <message>
            <source>Client Fingerprint</source>
            <translation>客戶端指紋</translation>
        </message>
    </context>
    <context>
        <name>FingerprintPreview</name>
        <message>
            <source>Invalid hash format</source>
            <translation>雜湊格式無效</translation>
        </message>
    </context>
    <context>
        <name>HelpDialog</name>
        <message>
            <source>%1 Help</source>
            <translation>%1 說明</translation>
        </message>
        <message>
            <source>Close</source>
            <translation>關閉</translation>
        </message>
    </context>
    <context>
        <name>HotkeyDialog</name>
        <message>
            <source>Hotkey</source>
            <translation>熱鍵</translation>
        </message>
        <message>
            <source>Press the keys for the hotkey:</source>
            <translation>請按下熱鍵的按鍵：</translation>
        </message>
    </context>
    <context>
        <name>LogDock</name>
        <message>
            <source>Log</source>
            <translation>日誌</translation>
        </message>
        <message>
            <source>Close Log</source>
            <translation>關閉日誌</translation>
        </message>
        <message>
            <source>Attach to window</source>
            <translation>附加到視窗</translation>
        </message>
        <message>
            <source>Detach from window</source>
            <translation>從視窗分離</translation>
        </message>
    </context>
    <context>
        <name>MainWindow</name>
        <message>
            <source>Your current TLS key is smaller than the minimum allowed size, A new key 2048-bit key will be generated.</source>
            <translation>目前的 TLS 金鑰小於允許的最小長度，將產生新的 2048 位元金鑰。</translation>
        </message>
        <message>
            <source>The TLS certificate was not usable and a new one has been made. Computers that trusted the old one must accept the new fingerprint.

The old certificate is kept in %1.</source>
            <translation>TLS 證書無法使用，已建立新證書。曾信任舊證書的電腦必須接受新的指紋。

舊證書保存在 %1。</translation>
        </message>
        <message>
            <source>invalid certificate, generating a new one</source>
            <translation>證書無效，正在產生新證書</translation>
        </message>
        <message>
            <source>The Core executable could not be started.
Please check if you have sufficient permissions to run %1.</source>
            <translation>無法啟動核心程式。
請檢查你是否有足夠的權限執行 %1。</translation>
        </message>
        <message>
            <source>
Additionally, check you are able to %1 the server config file: %2</source>
            <translation>
另外，請檢查你能否%1伺服器設定檔：%2</translation>
        </message>
        <message>
            <source>read</source>
            <translation>讀取</translation>
        </message>
        <message>
            <source>read and write</source>
            <translation>讀寫</translation>
        </message>
        <message>
            <source>%1 Connection Error</source>
            <translation>%1 連線錯誤</translation>
        </message>
        <message>
            <source>&lt;p&gt;Failed to connect to the server '%1'.&lt;/p&gt;&lt;p&gt;A Client with your name is already connected to the server.&lt;/p&gt;Please ensure that you're using a unique name and that only a single instance of the client process is running.&lt;/p&gt;</source>
            <translation>&lt;p&gt;無法連線到伺服器「%1」。&lt;/p&gt;&lt;p&gt;已有一個同名客戶端連線到該伺服器。&lt;/p&gt;請確認你使用的名稱是唯一的，並且只執行了一個客戶端行程。&lt;/p&gt;</translation>
        </message>
        <message>
            <source>Missing Keyboard Layouts</source>
            <translation>缺少鍵盤配置</translation>
        </message>
        <message>
            <source>&lt;p&gt;Keyboard layout support requires matching layouts on all computers. The following layouts from the other computer are not installed on this computer:&lt;/p&gt;&lt;p&gt;&lt;b&gt;%1&lt;/b&gt;&lt;/p&gt;&lt;p&gt;Please install them to enable support for these layouts.&lt;/p&gt;</source>
            <translation>&lt;p&gt;鍵盤配置支援要求所有電腦上的配置一致。另一台電腦上的以下配置未在此電腦上安裝：&lt;/p&gt;&lt;p&gt;&lt;b&gt;%1&lt;/b&gt;&lt;/p&gt;&lt;p&gt;請安裝這些配置以啟用對它們的支援。&lt;/p&gt;</translation>
        </message>
        <message>
            <source>Don't show this again</source>
            <translation>不再顯示</translation>
        </message>
        <message>
            <source>The settings file %1 is a folder, not a file, so %2 cannot keep its settings or start sharing. Move that folder away or remove it, then start %2 again.</source>
            <translation>設定檔 %1 是一個資料夾而不是檔案，因此 %2 無法保存設定，也無法開始共享。請將該資料夾移走或刪除，然後重新啟動 %2。</translation>
        </message>
        <message>
            <source>The settings file %1 cannot be written, so changes will not be kept. Sharing works with the settings as they are. To keep changes, make the file writable, or move it away, then start %2 again.</source>
            <translation>無法寫入設定檔 %1，因此所做的變更不會被保存。共享仍依現有設定執行。若要保存變更，請使該檔案可寫入，或將其移走，然後重新啟動 %2。</translation>
        </message>
    </context>
    <context>
        <name>QObject</name>
        <message>
            <source>%1 is already running</source>
            <translation>%1 已在執行</translation>
        </message>
        <message>
            <source>Please drag %1 to the Applications folder, and open it from there.</source>
            <translation>請將 %1 拖到「應用程式」資料夾，然後從那裡開啟。</translation>
        </message>
        <message>
            <source>fatal error</source>
            <translation>嚴重錯誤</translation>
        </message>
        <message>
            <source>&lt;p&gt;Please &lt;a href="%1"&gt;report a bug&lt;/a&gt; and copy/paste the following error:&lt;/p&gt;&lt;pre&gt;v%2
%3
%4&lt;/pre&gt;</source>
            <translation>&lt;p&gt;請&lt;a href="%1"&gt;回報此問題&lt;/a&gt;，並複製貼上以下錯誤：&lt;/p&gt;&lt;pre&gt;v%2
%3
%4&lt;/pre&gt;</translation>
        </message>
        <message>
            <source>&lt;p&gt;Sorry, a fatal error has occurred and the application must now exit.&lt;/p&gt;
</source>
            <translation>&lt;p&gt;抱歉，發生了嚴重錯誤，程式必須結束。&lt;/p&gt;
</translation>
        </message>
        <message>
            <source>&lt;p&gt;Sorry, a critical error has occurred.&lt;/p&gt;
</source>
            <translation>&lt;p&gt;抱歉，發生了嚴重錯誤。&lt;/p&gt;
</translation>
        </message>
        <message>
            <source>The settings file %1 cannot be read, and it could not be moved aside. Move or remove the file, then start %2 again.</source>
            <translation>無法讀取設定檔 %1，也無法將其移到一旁。請移動或刪除該檔案，然後重新啟動 %2。</translation>
        </message>
        <message>
            <source>The settings file %1 could not be read. It has been kept as %2, and %3 starts again from its default settings.</source>
            <translation>無法讀取設定檔 %1。它已保存為 %2，%3 將以預設設定重新開始。</translation>
        </message>
    </context>
    <context>
        <name>SearchWidget</name>
        <message>
            <source>Search</source>
            <translation>搜尋</translation>
        </message>
        <message>
            <source>Find next</source>
            <translation>尋找下一個</translation>
        </message>
        <message>
            <source>Find previous</source>
            <translation>尋找上一個</translation>
        </message>
        <message>
            <source>Find...</source>
            <translation>尋找…</translation>
        </message>
    </context>
    <context>
        <name>ServerConfigDialog</name>
        <message>
            <source>Layout not saved</source>
            <translation>版面未儲存</translation>
        </message>
        <message>
            <source>The computer name or alias &quot;%1&quot; may hold only letters, digits, &quot;_&quot;, &quot;-&quot; and &quot;.&quot;, at most 255 of them.</source>
            <translation>電腦名稱或別名「%1」只能包含字母、數字、「_」、「-」和「.」，最多 255 個字元。</translation>
        </message>
        <message>
            <source>The computer name or alias &quot;%1&quot; is given more than once (letter case does not count).</source>
            <translation>電腦名稱或別名「%1」出現了不只一次（不區分大小寫）。</translation>
        </message>
        <message>
            <source>The modifier keys of &quot;%1&quot; are mapped to unknown keys.</source>
            <translation>「%1」的輔助鍵被對應到未知的按鍵。</translation>
        </message>
        <message>
            <source>The corner size of &quot;%1&quot; must be from 0 to %2.</source>
            <translation>「%1」的角落大小必須介於 0 到 %2。</translation>
        </message>
        <message>
            <source>Server Configuration</source>
            <translation>伺服器設定</translation>
        </message>
        <message>
            <source>Computers</source>
            <translation>電腦</translation>
        </message>
        <message>
            <source>Drag a computer from the grid to the trashcan to remove it.</source>
            <translation>把電腦從格線拖到垃圾桶即可移除。</translation>
        </message>
        <message>
            <source>Configure the layout of your computer displays by dragging to where you want.</source>
            <translation>把電腦的顯示器拖到你想要的位置，以設定版面。</translation>
        </message>
        <message>
            <source>Drag to the grid to add a new computer.</source>
            <translation>拖到格線中以新增電腦。</translation>
        </message>
        <message>
            <source>Hotkeys</source>
            <translation>熱鍵</translation>
        </message>
        <message>
            <source>&amp;Hotkeys</source>
            <translation>熱鍵(&amp;H)</translation>
        </message>
        <message>
            <source>&amp;New</source>
            <translation>新增(&amp;N)</translation>
        </message>
        <message>
            <source>&amp;Edit</source>
            <translation>編輯(&amp;E)</translation>
        </message>
        <message>
            <source>&amp;Remove</source>
            <translation>移除(&amp;R)</translation>
        </message>
        <message>
            <source>A&amp;ctions</source>
            <translation>操作(&amp;C)</translation>
        </message>
        <message>
            <source>Ne&amp;w</source>
            <translation>新增(&amp;W)</translation>
        </message>
        <message>
            <source>E&amp;dit</source>
            <translation>編輯(&amp;D)</translation>
        </message>
        <message>
            <source>Re&amp;move</source>
            <translation>移除(&amp;M)</translation>
        </message>
        <message>
            <source>Advanced</source>
            <translation>高階</translation>
        </message>
        <message>
            <source>&amp;Misc</source>
            <translation>其他(&amp;M)</translation>
        </message>
        <message>
            <source>Disable lock to computer (scroll lock key)</source>
            <translation>停用鎖定到電腦（Scroll Lock 鍵）</translation>
        </message>
        <message>
            <source>Enable lock to computer at startup</source>
            <translation>啟動時鎖定到電腦</translation>
        </message>
        <message>
            <source>Use &amp;relative mouse movements</source>
            <translation>使用相對滑鼠移動(&amp;R)</translation>
        </message>
        <message>
            <source>Don't take &amp;foreground window (Windows only)</source>
            <translation>不搶占前景視窗(&amp;F)（僅限 Windows）</translation>
        </message>
        <message>
            <source>Enable clipboard sharing</source>
            <translation>啟用剪貼簿共享</translation>
        </message>
        <message>
            <source>Limit to:</source>
            <translation>上限：</translation>
        </message>
        <message>
            <source>MB</source>
            <translation>MB</translation>
        </message>
        <message>
            <source>&amp;Switching</source>
            <translation>切換(&amp;S)</translation>
        </message>
        <message>
            <source>Switch &amp;after waiting</source>
            <translation>等待後切換(&amp;A)</translation>
        </message>
        <message>
            <source>ms</source>
            <translation>毫秒</translation>
        </message>
        <message>
            <source>Switch on double &amp;tap within</source>
            <translation>在此時間內雙擊邊緣時切換(&amp;T)</translation>
        </message>
        <message>
            <source>&amp;Network</source>
            <translation>網路(&amp;N)</translation>
        </message>
        <message>
            <source>&amp;Check clients every</source>
            <translation>檢查客戶端的間隔(&amp;C)</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Enables the network heartbeat to ping clients every &lt;span style=" font-style:italic;"&gt;n&lt;/span&gt; seconds. This may help to diagnose network problems by retrying the connection if the client becomes unresponsive.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;啟用網路心跳，每 &lt;span style=" font-style:italic;"&gt;n&lt;/span&gt; 秒探測一次客戶端。客戶端無回應時會重試連線，有助於診斷網路問題。&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>Network protocol</source>
            <translation>網路協定</translation>
        </message>
        <message>
            <source>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;Enables compatibility with programs that use either the Halvern or Quillet protocols:&lt;/p&gt;&lt;ul&gt;&lt;li&gt;Halvern 3 uses the Halvern protocol.&lt;/li&gt;&lt;li&gt;Quillet, Orbit-Vale and Halvern 1 uses the Quillet protocol.&lt;/li&gt;&lt;/ul&gt;&lt;p&gt;A Brimlock client will automatically use either the Halvern or Quillet protocol depending on the server protocol.&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</source>
            <translation>&lt;html&gt;&lt;head/&gt;&lt;body&gt;&lt;p&gt;啟用與使用 Halvern 或 Quillet 協定的程式的相容：&lt;/p&gt;&lt;ul&gt;&lt;li&gt;Halvern 3 使用 Halvern 協定。&lt;/li&gt;&lt;li&gt;Quillet、Orbit-Vale 和 Halvern 1 使用 Quillet 協定。&lt;/li&gt;&lt;/ul&gt;&lt;p&gt;Brimlock 客戶端會依伺服器的協定自動使用 Halvern 或 Quillet 協定。&lt;/p&gt;&lt;/body&gt;&lt;/html&gt;</translation>
        </message>
        <message>
            <source>Use a server config file</source>
            <translation>使用伺服器設定檔</translation>
        </message>
        <message>
            <source>Use a server config file to create complex computer layouts that are not possible with the simple grid-based computer layout editor.

Enabling this setting will disable the server config GUI.</source>
            <translation>使用伺服器設定檔可以建立簡單格線版面編輯器無法做到的複雜電腦版面。

啟用此設定將停用伺服器設定介面。</translation>
        </message>
        <message>
            <source>Config file path</source>
            <translation>設定檔路徑</translation>
        </message>
        <message>
            <source>Browse for a config file</source>
            <translation>瀏覽設定檔</translation>
        </message>
        <message>
            <source>%1 Configurations (*.conf);;All files (*.*)</source>
            <translation>%1 設定 (*.conf);;所有檔案 (*.*)</translation>
        </message>
        <message>
            <source>Filename invalid</source>
            <translation>檔名無效</translation>
        </message>
        <message>
            <source>Please select a valid configuration file.</source>
            <translation>請選擇有效的設定檔。</translation>
        </message>
    </context>
    <context>
        <name>SettingsDialog</name>
        <message>
            <source>Preferences</source>
            <translation>偏好設定</translation>
        </message>
        <message>
            <source>&amp;General</source>
            <translation>一般(&amp;G)</translation>
        </message>
        <message>
            <source>Language</source>
            <translation>語言</translation>
        </message>
        <message>
            <source>Check for updates on startup</source>
            <translation>啟動時檢查更新</translation>
        </message>
        <message>
            <source>Prevent this computer from going to sleep</source>
            <translation>防止此電腦進入睡眠</translation>
        </message>
        <message>
            <source>Tray icon style</source>
            <translation>系統匣圖示樣式</translation>
        </message>
        <message>
            <source>Monocolor</source>
            <translation>單色</translation>
        </message>
        <message>
            <source>Colorful</source>
            <translation>彩色</translation>
        </message>
        <message>
            <source>&amp;Window</source>
            <translation>視窗(&amp;W)</translation>
        </message>
        <message>
            <source>When the application starts</source>
            <translation>程式啟動時</translation>
        </message>
        <message>
            <source>Show the main window</source>
            <translation>顯示主視窗</translation>
        </message>
        <message>
            <source>Send to background</source>
            <translation>轉到背景</translation>
        </message>
        <message>
            <source>When the main window is closed</source>
            <translation>主視窗關閉時</translation>
        </message>
        <message>
            <source>Exit</source>
            <translation>結束</translation>
        </message>
        <message>
            <source>Include version in the window title</source>
            <translation>在視窗標題中顯示版本</translation>
        </message>
        <message>
            <source>&amp;Logs</source>
            <translation>日誌(&amp;L)</translation>
        </message>
        <message>
            <source>Level</source>
            <translation>級別</translation>
        </message>
        <message>
            <source>Using a log level higher than Info may affect performance.</source>
            <translation>使用高於「資訊」的日誌級別可能會影響效能。</translation>
        </message>
        <message>
            <source>Log to file</source>
            <translation>記錄到檔案</translation>
        </message>
        <message>
            <source>Log path</source>
            <translation>日誌路徑</translation>
        </message>
        <message>
            <source>Enable GUI debug messages</source>
            <translation>啟用介面除錯訊息</translation>
        </message>
        <message>
            <source>&amp;Network</source>
            <translation>網路(&amp;N)</translation>
        </message>
        <message>
            <source>Network IP</source>
            <translation>網路 IP</translation>
        </message>
        <message>
            <source>Automatic</source>
            <translation>自動</translation>
        </message>
        <message>
            <source>Port</source>
            <translation>埠</translation>
        </message>
        <message>
            <source>Enable TLS Encryption</source>
            <translation>啟用 TLS 加密</translation>
        </message>
        <message>
            <source>Certificate</source>
            <translation>證書</translation>
        </message>
        <message>
            <source>Key length</source>
            <translation>金鑰長度</translation>
        </message>
        <message>
            <source>2048</source>
            <translation>2048</translation>
        </message>
        <message>
            <source>4096</source>
            <translation>4096</translation>
        </message>
        <message>
            <source>Regenerate certificate</source>
            <translation>重新產生證書</translation>
        </message>
        <message>
            <source>Require client certificates</source>
            <translation>要求客戶端證書</translation>
        </message>
        <message>
            <source>&amp;Advanced</source>
            <translation>高階(&amp;A)</translation>
        </message>
        <message>
            <source>Use background service (daemon)</source>
            <translation>使用背景服務（常駐程式）</translation>
        </message>
        <message>
            <source>Always run as system (work at login screen and UAC)</source>
            <translation>一律以系統身分執行（在登入畫面和 UAC 中也可用）</translation>
        </message>
        <message>
            <source>Run command on enter</source>
            <translation>進入時執行命令</translation>
        </message>
        <message>
            <source>Run command on exit</source>
            <translation>離開時執行命令</translation>
        </message>
        <message>
            <source>Remove all settings</source>
            <translation>清除所有設定</translation>
        </message>
        <message>
            <source>Without TLS encryption, everything typed on the shared keyboard, passwords included, and every shared clipboard travel over the network in the clear.

Switch TLS encryption off?</source>
            <translation>沒有 TLS 加密，共享鍵盤上輸入的一切（包括密碼）和每次共享的剪貼簿都會以明文在網路上傳輸。

要關閉 TLS 加密嗎？</translation>
        </message>
        <message>
            <source>Without client certificate checks, any computer that reaches this one over the network can connect as a client and receive what is typed and copied here.

Stop requiring client certificates?</source>
            <translation>沒有客戶端證書檢查，任何能透過網路存取此電腦的電腦都能作為客戶端連線，並收到在這裡輸入和複製的內容。

要停止要求客戶端證書嗎？</translation>
        </message>
        <message>
            <source>Required messages</source>
            <translation>必要的訊息</translation>
        </message>
        <message>
            <source>Non-fatal errors</source>
            <translation>非嚴重錯誤</translation>
        </message>
        <message>
            <source>General warnings</source>
            <translation>一般警告</translation>
        </message>
        <message>
            <source>General events [Default]</source>
            <translation>一般事件 [預設]</translation>
        </message>
        <message>
            <source>Debug entries</source>
            <translation>除錯項目</translation>
        </message>
        <message>
            <source>Verbose debug output</source>
            <translation>詳細除錯輸出</translation>
        </message>
        <message>
            <source>Save log file to...</source>
            <translation>日誌檔案儲存到…</translation>
        </message>
        <message>
            <source>%1 Clear Settings</source>
            <translation>%1 清除設定</translation>
        </message>
        <message>
            <source>&lt;p&gt;Are you sure you want to clear all settings and restart %1?&lt;/p&gt; &lt;p&gt;This action cannot be undone.&lt;/p&gt;</source>
            <translation>&lt;p&gt;確定要清除所有設定並重新啟動 %1 嗎？&lt;/p&gt; &lt;p&gt;此操作無法復原。&lt;/p&gt;</translation>
        </message>
        <message>
            <source>Key length: %1 bits</source>
            <translation>金鑰長度：%1 位元</translation>
        </message>
        <message>
            <source>Select a TLS certificate to use...</source>
            <translation>選擇要使用的 TLS 證書…</translation>
        </message>
        <message>
            <source>Regenerate TLS Certificate</source>
            <translation>重新產生 TLS 證書</translation>
        </message>
        <message>
            <source>A new certificate gives this computer a new fingerprint: every computer that trusts the current one has to trust the new one again, and audio sharing stops listening for peers.

Regenerate the TLS certificate?</source>
            <translation>新證書會給此電腦一個新指紋：每台信任目前證書的電腦都必須重新信任新證書，音訊共享也會停止監聽對端。

要重新產生 TLS 證書嗎？</translation>
        </message>
        <message>
            <source>TLS Certificate Regenerated</source>
            <translation>TLS 證書已重新產生</translation>
        </message>
        <message>
            <source>TLS certificate regenerated successfully.</source>
            <translation>TLS 證書重新產生成功。</translation>
        </message>
        <message>
            <source>Security Warning</source>
            <translation>安全性警告</translation>
        </message>
    </context>
    <context>
        <name>SettingsDialogButtonBox</name>
        <message>
            <source>Settings are read only</source>
            <translation>設定為唯讀</translation>
        </message>
        <message>
            <source>%1 is not writable</source>
            <translation>%1 無法寫入</translation>
        </message>
        <message>
            <source>Close and save changes</source>
            <translation>關閉並儲存變更</translation>
        </message>
        <message>
            <source>Close and forget changes</source>
            <translation>關閉並放棄變更</translation>
        </message>
        <message>
            <source>Reset to stored values</source>
            <translation>還原為已儲存的值</translation>
        </message>
        <message>
            <source>Reset to default values</source>
            <translation>還原為預設值</translation>
        </message>
    </context>
    <context>
        <name>StatusBar</name>
        <message>
            <source>%1 is not running</source>
            <translation>%1 未在執行</translation>
        </message>
        <message>
            <source>%1 is starting...</source>
            <translation>%1 正在啟動…</translation>
        </message>
        <message>
            <source>%1 is disconnected</source>
            <translation>%1 已中斷連線</translation>
        </message>
        <message>
            <source>%1 is connected as client of %2</source>
            <translation>%1 已作為 %2 的客戶端連線</translation>
        </message>
        <message>
            <source>%1 is waiting for clients</source>
            <translation>%1 正在等待客戶端</translation>
        </message>
        <message>
            <source>%1 is stopping...</source>
            <translation>%1 正在停止…</translation>
        </message>
        <message>
            <source>%1 will retry in a moment...</source>
            <translation>%1 將稍後重試…</translation>
        </message>
        <message numerus="yes">
            <source>%1 is connected, with %n client(s): %2</source>
            <translation>
                <numerusform>%1 已連線，共 %n 個客戶端：%2</numerusform>
            </translation>
        </message>
        <message>
            <source>Clients:
 %1</source>
            <translation>客戶端：
 %1</translation>
        </message>
        <message>
            <source>%1 Encryption Enabled</source>
            <translation>%1 加密已啟用</translation>
        </message>
        <message>
            <source>Encryption Disabled</source>
            <translation>加密已停用</translation>
        </message>
        <message>
            <source>A new version v%1 is available</source>
            <translation>有新版本 v%1 可用</translation>
        </message>
        <message>
            <source>View local fingerprint</source>
            <translation>檢視本機指紋</translation>
        </message>
        <message>
            <source>Update available</source>
            <translation>有可用更新</translation>
        </message>
        <message>
            <source>%1 is waiting %2 seconds before the next retry</source>
            <translation>%1 將等待 %2 秒後再次重試</translation>
        </message>
        <message>
            <source>%1 is connecting...</source>
            <translation>%1 正在連線…</translation>
        </message>
    </context>
    <context>
        <name>validators::AliasValidator</name>
        <message>
            <source>Computer name cannot contain spaces</source>
            <translation>電腦名稱不能包含空格</translation>
        </message>
        <message>
            <source>Aliases may not be ip addresses</source>
            <translation>別名不能是 IP 位址</translation>
        </message>
        <message>
            <source>Contains invalid characters or is too long</source>
            <translation>包含無效字元或過長</translation>
        </message>
        <message>
            <source>Cannot begin or end with &quot;.&quot;, &quot;_&quot; or &quot;-&quot;</source>
            <translation>不能以「.」、「_」或「-」開頭或結尾</translation>
        </message>
    </context>
    <context>
        <name>validators::ComputerLineNameValidator</name>
        <message>
            <source>Computer name cannot be empty</source>
            <translation>電腦名稱不能為空</translation>
        </message>
        <message>
            <source>Computer name cannot contain spaces</source>
            <translation>電腦名稱不能包含空格</translation>
        </message>
        <message>
            <source>Contains invalid characters or is too long</source>
            <translation>包含無效字元或過長</translation>
        </message>
        <message>
            <source>Cannot begin or end with &quot;.&quot;, &quot;_&quot; or &quot;-&quot;</source>
            <translation>不能以「.」、「_」或「-」開頭或結尾</translation>
        </message>
        <message>
            <source>A computer with this name already exists</source>
            <translation>已存在同名的電腦</translation>
        </message>
    </context>
    <context>
        <name>i18n</name>
        <message>
            <source>LocalizedName</source>
            <translation>繁體中文</translation>
        </message>
    </context>
</TS>
